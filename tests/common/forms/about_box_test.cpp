// The about box that the server and the terminal share.
#include "common/forms/Fabout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "tests/common/forms/qt_test_app.h"

namespace quorlen {
namespace {

// Opens the modal about box twice, closing it once by key and once by mouse. ShowAboutBox returns
// only after the box closes, so a zero-delay timer set beforehand inspects and dismisses it from
// within the box's event loop, and the captured values are checked afterwards.
TEST(AboutBoxTest, ShowsTheTextWithoutTheBetaLabelAndAnyKeyOrClickClosesIt) {
  testing::QtTestApp();
  for (const bool click : {false, true}) {
    std::string text;
    bool betaHidden = false;
    QSize size;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      text = box->lblText()->text().toStdString();
      betaHidden = box->lblBeta()->isHidden();
      size = box->size();
      if (click) {
        // Clicks the label rather than the box itself, so a click landing on a child must close it
        // too.
        QTest::mouseClick(box->lblText(), Qt::LeftButton);
      } else {
        QTest::keyClick(box, Qt::Key_Space);
      }
    });
    ShowAboutBox("About", "Quorlen Server Version 6.1.2\nCredit Card Processor - TWL");
    EXPECT_EQ(text, "Quorlen Server Version 6.1.2\nCredit Card Processor - TWL");
    EXPECT_TRUE(betaHidden);
    EXPECT_EQ(size, QSize(339, 301));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

}  // namespace
}  // namespace quorlen
