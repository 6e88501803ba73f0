// The EFSNet status window: the functions without a display, with a recording
// window and with the real form offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <string>
#include <vector>

#include "common/forms/Fconcordstatus.h"
#include "common/system/concord_status.h"
#include "platform/process.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/server_shell/forms/recording_status_window.h"

namespace quorlen {
namespace {

using Events = std::vector<std::string>;

// Tests the show and hide functions of the status window with no window set, with a recording
// script in its place and with the real Qt form. The window in use is shared state:
// SetConcordStatusWindow swaps it and returns the former one, which has to be put back so that
// later tests are not affected. The message pump is shared too and is reset to an empty function.
// StatusForms looks for the real form among the application's top-level widgets, because the show
// and hide functions hand out no pointer to it.
std::vector<TfrmConcordStatus*> StatusForms() {
  std::vector<TfrmConcordStatus*> forms;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* form = qobject_cast<TfrmConcordStatus*>(widget)) forms.push_back(form);
  }
  return forms;
}

TEST(ConcordStatusTest, WithoutAWindowNothingHappens) {
  const auto previous = SetConcordStatusWindow(nullptr);
  int pumped = 0;
  SetMessagePump([&] { ++pumped; });
  ShowConcordStatus("Querying Quorlen Server");
  EXPECT_FALSE(ConcordStatusShown());
  HideConcordStatus();
  EXPECT_EQ(pumped, 0);
  SetMessagePump({});
  SetConcordStatusWindow(previous);
}

TEST(ConcordStatusTest, OneWindowAtATimeCaptionedWhenMadeAndEndedByTheFirstHide) {
  testing::StatusWindowScript window;
  int pumped = 0;
  SetMessagePump([&] { ++pumped; });
  HideConcordStatus();
  EXPECT_TRUE(window.Events().empty()) << "hide without a window changes nothing";
  EXPECT_EQ(pumped, 0);

  ShowConcordStatus("Testing Store ID and Store Key");
  ShowConcordStatus("Querying Quorlen Server");
  EXPECT_TRUE(ConcordStatusShown());
  HideConcordStatus();
  HideConcordStatus();
  EXPECT_FALSE(ConcordStatusShown());
  // The caption counts when the window is made: the second show adds a plain "show" and its text
  // appears nowhere. The second hide finds no window and adds no second "free".
  EXPECT_EQ(window.Events(), (Events{"create Testing Store ID and Store Key", "show", "show", "free"}));
  // Two shows and the hide that frees the window make 3; the hide before the first show and the
  // last one add nothing.
  EXPECT_EQ(pumped, 3) << "each show and the one real hide let messages run once";

  // The scope hides also when the work fails.
  try {
    // The destructor runs while the exception unwinds the stack, so the window is already gone
    // when the handler is entered.
    const TConcordStatusScope status("");
    throw std::runtime_error("query failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(ConcordStatusShown());
  const Events events = window.Events();
  // The first four events belong to the part above, so the comparison starts at index 4. The empty
  // caption leaves "create " with its trailing blank.
  EXPECT_EQ(Events(events.begin() + 4, events.end()), (Events{"create ", "show", "free"}));
  SetMessagePump({});
}

class StatusFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::QtTestApp();
    previous_ = SetConcordStatusWindow(QtConcordStatusWindow());
  }
  void TearDown() override {
    // Hide comes before the swap, while the Qt window is still the one in use; a test stopped by a
    // failed ASSERT may have left the form up.
    HideConcordStatus();
    SetConcordStatusWindow(previous_);
  }
  std::shared_ptr<TStatusWindow> previous_;
};

TEST_F(StatusFormTest, TheFormShowsOnTopWithoutFrameAndGoesAwayOnHide) {
  ShowConcordStatus("");
  std::vector<TfrmConcordStatus*> forms = StatusForms();
  ASSERT_EQ(forms.size(), 1u);
  TfrmConcordStatus* form = forms.front();
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form->size(), QSize(263, 85));
  // An empty caption keeps the form's own default text.
  EXPECT_EQ(form->lblCaption()->text(), "Retrieving Information from Host");
  EXPECT_EQ(form->lblCaption()->geometry(), QRect(7, 25, 249, 17));
  auto* wait = form->findChild<QLabel*>("Label2");
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait->text(), "Please wait...");
  EXPECT_EQ(wait->pos(), QPoint(88, 47));
  if (const char* shot = std::getenv("QUORLEN_SCREENSHOT_DIR")) {
    form->grab().save(QString(shot) + "/concord_status.png");
  }

  // A second show keeps the window and its caption.
  ShowConcordStatus("Querying Quorlen Server");
  // Compares pointers, so a new form with the same look would fail.
  ASSERT_EQ(StatusForms(), forms);
  EXPECT_EQ(form->lblCaption()->text(), "Retrieving Information from Host");
  HideConcordStatus();
  // The form has left the application's widgets by now, so `form` and `forms` must not be used
  // from here on.
  EXPECT_TRUE(StatusForms().empty());
  HideConcordStatus();
  EXPECT_TRUE(StatusForms().empty());

  ShowConcordStatus("Testing Store ID and Store Key");
  ASSERT_EQ(StatusForms().size(), 1u);
  EXPECT_EQ(StatusForms().front()->lblCaption()->text(), "Testing Store ID and Store Key");
}

}  // namespace
}  // namespace quorlen
