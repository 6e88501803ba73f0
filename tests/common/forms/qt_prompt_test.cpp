/*
 * Drives the modal boxes of TQtPrompt::Ask without a person at the screen. Ask blocks until a
 * button is pressed, so the tests set up a timer or a worker thread beforehand. The timer's code
 * runs inside the box's own event loop, finds the box as the active modal widget, looks at it and
 * presses a button, and that press becomes Ask's return value. One test sends key events instead,
 * and the last asks from a second thread while the window thread serves events.
 */
#include "common/forms/qt_prompt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <thread>

#include "tests/common/forms/qt_test_app.h"

namespace quorlen {
namespace {

struct SeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> buttons;
};

// Answers the next box by pressing `press`, and records what it showed.
void AnswerNextBox(QMessageBox::StandardButton press, SeenBox& seen) {
  // This runs after the function has returned, once Ask starts its event loop. `press` is
  // therefore copied, while `seen` is a reference, so the caller's SeenBox must live until Ask
  // returns.
  QTimer::singleShot(0, [press, &seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* b : box->buttons()) seen.buttons.push_back(box->standardButton(b));
    // The click comes last because it ends the box; what the box shows has to be copied before
    // that.
    box->button(press)->click();
  });
}

TEST(QtPromptTest, BoxesShowTheSystemsTextsAndGiveTheButtonPressed) {
  testing::QtTestApp();
  TQtPrompt prompt;
  SeenBox seen;
  AnswerNextBox(QMessageBox::Yes, seen);
  EXPECT_EQ(prompt.Ask({TPromptIcon::Question, TPromptButtons::YesNo, "Quorlen Server", "Exit Quorlen Server?"}),
            TPromptAnswer::Yes);
  EXPECT_EQ(seen.caption, "Quorlen Server");
  EXPECT_EQ(seen.text, "Exit Quorlen Server?");
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_EQ(seen.buttons.size(), 2);

  SeenBox cancel;
  AnswerNextBox(QMessageBox::Cancel, cancel);
  EXPECT_EQ(prompt.Ask({TPromptIcon::Question, TPromptButtons::YesNoCancel, "Quorlen Setup", "Save?"}),
            TPromptAnswer::Cancel);
  EXPECT_EQ(cancel.buttons.size(), 3);

  SeenBox warning;
  AnswerNextBox(QMessageBox::Ok, warning);
  EXPECT_EQ(prompt.Ask({TPromptIcon::Warning, TPromptButtons::Ok, "Print", "OpenPrinter ERROR \n\n x"}),
            TPromptAnswer::Ok);
  EXPECT_EQ(warning.icon, QMessageBox::Warning);
  // The doubled line break and the space before it must reach the box unchanged.
  EXPECT_EQ(warning.text, "OpenPrinter ERROR \n\n x");
}

TEST(QtPromptTest, AShortTextStillLeavesRoomForTheWholeTitle) {
  testing::QtTestApp();
  TQtPrompt prompt;
  int width = 0;
  int titleWidth = 0;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // The title is measured in the box's own font made bold, which gives the width a bold title
    // bar text would need.
    QFont bold = box->font();
    bold.setBold(true);
    titleWidth = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
    width = box->width();
    // A picture is saved just when the variable names a folder, and before the click, while the
    // box is still on screen.
    if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) box->grab().save(QString(folder) + "/101-box.png");
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(prompt.Ask({TPromptIcon::Information, TPromptButtons::Ok, "Quorlen Server Setup - Security Options",
                        "Done."}),
            TPromptAnswer::Ok);
  // A zero here would mean the title was never measured, and the next check would then ask for no
  // more than 100 pixels.
  EXPECT_GT(titleWidth, 0);
  EXPECT_GE(width, titleWidth + 100);
}

// A box shown by Enter on a dialog's button stands while that Enter, still
// held, repeats; an Enter pressed in the box answers it.
TEST(QtPromptTest, AKeyHeldSinceBeforeTheBoxAnswersNothing) {
  testing::QtTestApp();
  TQtPrompt prompt;
  bool stoodRepeats = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    QPushButton* yes = box->defaultButton();
    ASSERT_NE(yes, nullptr);
    // Events go straight to the default button with a chosen timestamp, so the test doesn't depend
    // on real time. sendEvent returns after the event is handled, so the box's state can be read
    // right away.
    const auto key = [yes](QEvent::Type type, bool repeat, quint64 time) {
      QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, QString("\r"), repeat);
      event.setTimestamp(time);
      QApplication::sendEvent(yes, &event);
    };
    // Repeats marked so, and one the window system left unmarked (a release
    // and a press of one instant).
    for (quint64 time = 100; time < 400; time += 100) {
      key(QEvent::KeyRelease, true, time);
      key(QEvent::KeyPress, true, time);
    }
    // Not marked as repeats, but both carry time 400: a gap of zero still counts as the held key.
    key(QEvent::KeyRelease, false, 400);
    key(QEvent::KeyPress, false, 400);
    stoodRepeats = box->isVisible();
    // Released at 500 and pressed at 600: the gap of 100 makes this a new press, which may answer
    // the box.
    key(QEvent::KeyRelease, false, 500);
    key(QEvent::KeyPress, false, 600);
    if (box->isVisible()) key(QEvent::KeyPress, true, 640);
    // A way out if no key was accepted: Ask returns No and the test fails on the answer instead of
    // hanging.
    if (box->isVisible()) box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(prompt.Ask({TPromptIcon::Question, TPromptButtons::YesNo, "Quorlen", "Held?"}), TPromptAnswer::Yes);
  EXPECT_TRUE(stoodRepeats);
}

TEST(QtPromptTest, BoxAskedFromAnotherThreadIsShownByTheWindowThread) {
  testing::QtTestApp();
  TQtPrompt prompt;
  SeenBox seen;
  TPromptAnswer answer = TPromptAnswer::Ok;
  std::atomic<bool> done = false;
  std::thread worker([&] {
    answer = prompt.Ask({TPromptIcon::Question, TPromptButtons::YesNo, "", "From a worker?"});
    done = true;
  });
  // The box runs its own event loop on this thread; a timer of this thread answers it.
  QString text;
  QTimer answerer;
  // The timer repeats, since its first ticks may come before the worker's box exists; those ticks
  // find no message box and do nothing.
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->button(QMessageBox::No)->click();
    }
  });
  answerer.start(5);
  // The worker's request may arrive any time; this thread must keep serving
  // events until it is answered, or the worker waits for it forever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the box was not answered";
      break;
    }
  }
  answerer.stop();
  // Joining here would wait on an Ask that has not returned, and destroying a joinable std::thread
  // ends the program, so the thread is detached.
  if (!done) {
    worker.detach();
    return;
  }
  worker.join();
  EXPECT_EQ(answer, TPromptAnswer::No);
  EXPECT_EQ(text, "From a worker?");
}

}  // namespace
}  // namespace quorlen
