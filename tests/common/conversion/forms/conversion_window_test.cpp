// The conversion window: its texts in their order, the run started once it is
// shown, closed at its end, and no way to close it while the run goes on.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <string>

#include "common/conversion/forms/Ftranfileconvert.h"
#include "platform/system_root.h"
#include "tests/common/forms/form_texts.h"
#include "tests/common/conversion/record_fixture.h"
#include "tests/common/forms/qt_test_app.h"

namespace quorlen::testing {
namespace {

using TCrashPoint = TTranFileConvert::TCrashPoint;

class ConversionWindowTest : public RecordTest {
 protected:
  void SetUp() override {
    QtTestApp();
    RecordTest::SetUp();
  }
};

TEST_F(ConversionWindowTest, TheWindowShowsItsTextsInOrderAndHidesTheFileListBar) {
  TfrmTranFileConvert form;
  EXPECT_EQ(form.windowTitle(), "Transaction File Conversion");
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  auto* group = form.findChild<QGroupBox*>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), "Transaction File Conversion");
  std::vector<std::string> shown;
  for (QLabel* label : group->findChildren<QLabel*>()) {
    if (!label->isHidden() && !label->text().isEmpty()) shown.push_back(label->text().toStdString());
  }
  const std::vector<std::string> texts = {
      "The transaction files are being converted for version 6.0.  All files will be backed up before being "
      "converted.",
      "Please wait while the conversion process completes.  ", "Transaction file:",
      "Finalize transaction file conversion", "Encrypt backed up transaction files:"};
  EXPECT_EQ(shown, texts);
  EXPECT_TRUE(form.Bar(TConversionBar::ProgressFileList)->isHidden());
  EXPECT_FALSE(form.Bar(TConversionBar::ProgressFile)->isHidden());
  EXPECT_EQ(testing::WindowsTextsOf(form), std::vector<std::string>{});
}

TEST_F(ConversionWindowTest, TheRunStartsWhenShownAndTheWindowCannotBeClosedUntilItEnds) {
  WriteHistory("TRN_1.dat", FileText({CreditLine(TLayout::V31, {.amount = "1"}),
                                      CreditLine(TLayout::V31, {.amount = "2"})}));
  TfrmTranFileConvert form;
  form.Convert().FillFileLists();
  int attempts = 0;
  form.Convert().CrashHookForTesting = [&](TCrashPoint point, TQVDatabase&) {
    if (point != TCrashPoint::LineImported) return;
    ++attempts;
    EXPECT_TRUE(form.Running());
    form.close();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &escape);
    EXPECT_TRUE(form.isVisible());
  };
  EXPECT_TRUE(form.RunModal());
  EXPECT_EQ(attempts, 2);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.Running());
  EXPECT_FALSE(FileExists(History("TRN_1.dat")));
  EXPECT_EQ(form.lblFile()->text(), "");
}

// Opened while the server answers a request, the window stands saying why and
// its run waits; once the server stands still the run goes on, and a stop
// that closes the window meanwhile leaves everything unconverted.
TEST_F(ConversionWindowTest, TheRunWaitsWhileTheServerIsBusySayingWhyAndAStopClosesItUnrun) {
  const std::string why = "Waiting for the server to answer the request in hand";
  struct Case {
    const char* name;
    bool stop;  // the window closed for a stop while it waits, else the server stands still
  } cases[] = {{"the server stands still", false}, {"a stop", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHistory("TRN_1.dat", FileText({CreditLine(TLayout::V31, {.amount = "1"})}));
    TfrmTranFileConvert form;
    bool busy = true;
    form.SetWaitFor([&] { return busy ? why : std::string(); });
    form.Convert().FillFileLists();
    int lines = 0;
    form.Convert().CrashHookForTesting = [&](TCrashPoint point, TQVDatabase&) {
      if (point == TCrashPoint::LineImported) ++lines;
    };
    bool seenWaiting = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &form, [&] {
      if (!form.lblWait()->isVisible()) return;
      look.stop();
      seenWaiting = true;
      EXPECT_EQ(form.lblWait()->text().toStdString(), why);
      EXPECT_FALSE(form.Running());
      EXPECT_TRUE(FileExists(History("TRN_1.dat")));
      if (c.stop) {
        static_cast<QDialog&>(form).reject();  // as the window's close for a stop does
      } else {
        busy = false;
      }
    });
    look.start(10);
    EXPECT_EQ(form.RunModal(), !c.stop);
    EXPECT_TRUE(seenWaiting);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(lines, c.stop ? 0 : 1);
    EXPECT_EQ(FileExists(History("TRN_1.dat")), c.stop);
    EXPECT_TRUE(form.lblWait()->isHidden() || c.stop);
  }
}

}  // namespace
}  // namespace quorlen::testing
