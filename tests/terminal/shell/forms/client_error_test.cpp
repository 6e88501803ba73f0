// The server-not-found dialog of a terminal in remote mode: shown before the
// log-in while the transaction folder lacks the server's settings copy.
#include "terminal/shell/forms/Fclienterror.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "terminal/shell/forms/Fsetup.h"
#include "terminal/shell/forms/Fterminal.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

// The main window with its log-in recorded.
class RecordingTerminal : public TfrmTerminal {
 public:
  // The vector is the fixture's own, so log-in entries and dialog entries land in one list and
  // their order can be compared.
  explicit RecordingTerminal(std::vector<std::string>& events) : events_(events) {}
  // Replaces the real log-in, so no log-in box opens. The window's constructor cannot reach this
  // override by a virtual call, so the tests process events before they read the list.
  void UserLogIn() override { events_.push_back("log-in"); }

 private:
  std::vector<std::string>& events_;
};

class ClientErrorTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    testing::QtTestApp();
    SettingsTest::SetUp();
    // The folder exists but stays empty. The check therefore fails for want of the settings copy,
    // not for want of the folder.
    ASSERT_TRUE(ForceDirectories(root_.File("tran")));
    Remote(false);
  }

  // The flag reads opposite to the name: false writes USELOCALMODEM=0, which is remote mode.
  void Remote(bool localMode) {
    WriteInstalled("Quorlen.ini", std::string("[MULTIUSER]\r\nUSELOCALMODEM=") + (localMode ? "1" : "0") +
                                      "\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=\"" + root_.File("tran") + "\"\r\n");
  }

  // Answers each showing of the dialog with the next step; records it.
  void Answer(std::vector<std::function<void(TfrmClientError&)>> steps) {
    steps_ = std::move(steps);
    // The dialog is modal and holds up the test's own code while it is open, so a timer polls for
    // it and answers from inside its event loop.
    watcher_.setInterval(10);
    QObject::connect(&watcher_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<TfrmClientError*>(QApplication::activeModalWidget());
      // The mark on the dialog object keeps a later tick from answering the same showing twice.
      if (dialog == nullptr || dialog->property("answered").toBool()) return;
      dialog->setProperty("answered", true);
      // Recorded before the step runs, so whatever the step causes is listed after it, as in
      // "dialog", "setup".
      events_.push_back("dialog");
      // Steps go by showing: the first dialog gets step 0, the next step 1. A showing beyond the
      // last step is recorded but gets no answer, so give one step for each dialog expected.
      const std::size_t step = shown_++;
      if (step < steps_.size()) steps_[step](*dialog);
    });
    watcher_.start();
  }

  std::vector<std::string> events_;
  std::vector<std::function<void(TfrmClientError&)>> steps_;
  std::size_t shown_ = 0;
  QTimer watcher_;
  testing::PromptScript prompt_;
};

TEST_F(ClientErrorTest, TheDialogComesBeforeTheLogInAndExitEndsTheApplication) {
  std::string caption;
  std::vector<std::string> texts;
  std::vector<std::string> buttons;
  Answer({[&](TfrmClientError& dialog) {
    caption = dialog.windowTitle().toStdString();
    for (const char* name : {"Label1", "Label2"}) {
      texts.push_back(dialog.findChild<QLabel*>(name)->text().toStdString());
    }
    for (QPushButton* button : {dialog.Button1(), dialog.Button2(), dialog.Button3()}) {
      buttons.push_back(button->text().toStdString());
    }
    // Choice already means exit before a button is pressed, so a dialog that is merely closed ends
    // the application too.
    EXPECT_EQ(dialog.Choice, 'X');
    dialog.Button2()->click();
  }});
  RecordingTerminal form(events_);
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.Terminated());
  // A lone "dialog" also proves that the log-in never ran.
  EXPECT_EQ(events_, std::vector<std::string>{"dialog"});
  EXPECT_EQ(caption, "Quorlen");
  EXPECT_EQ(texts, (std::vector<std::string>{TfrmClientError::kUpperText, TfrmClientError::kLowerText}));
  EXPECT_EQ(buttons, (std::vector<std::string>{"&Retry", "E&xit", "&Edit Transaction Folder..."}));
}

TEST_F(ClientErrorTest, ClosingTheDialogCountsAsExit) {
  // QDialog turns Escape and the window's close button into reject(), so this stands for both.
  Answer({[](TfrmClientError& dialog) { dialog.reject(); }});
  RecordingTerminal form(events_);
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.Terminated());
  EXPECT_EQ(events_, std::vector<std::string>{"dialog"});
}

TEST_F(ClientErrorTest, RetryTestsTheFolderAgainAfterReadingTheSettings) {
  Answer({[](TfrmClientError& dialog) { dialog.Button1()->click(); },
          [&](TfrmClientError& dialog) {
            // The server's copy arrives (any case of its name) before the second retry.
            root_.Write("tran/dezori.ini", "");
            dialog.Button1()->click();
          }});
  RecordingTerminal form(events_);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.Terminated());
  // The first retry finds the folder still empty and brings the dialog back; only the second lets
  // the log-in run.
  EXPECT_EQ(events_, (std::vector<std::string>{"dialog", "dialog", "log-in"}));
  EXPECT_TRUE(form.CheckServerPresent());
}

TEST_F(ClientErrorTest, SwitchingToLocalModeEndsTheLoopAndTheNextCheckMakesNoTest) {
  // "&Edit Transaction Folder..." opens the setup limited to "Multi-User",
  // where the clerk chooses the local option and saves.
  std::vector<std::string> tabs;
  // A second timer is needed because the setup opens while the first dialog's step is still inside
  // its click. The watcher passes over it, as its cast to TfrmClientError gives null.
  QTimer setup;
  setup.setInterval(10);
  QObject::connect(&setup, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<TfrmSetup*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    // Stopped before the setup is worked, so a later tick cannot save and record it again.
    setup.stop();
    events_.push_back("setup");
    for (int i = 0; i < dialog->Pages()->count(); ++i) {
      // Hidden tabs still count in count(), so each one is asked whether it shows.
      if (dialog->Pages()->isTabVisible(i)) tabs.push_back(dialog->Pages()->widget(i)->objectName().toStdString());
    }
    dialog->Control<QRadioButton>("rbLocalModem")->click();
    dialog->btnSaveClick();
    dialog->close();
  });
  setup.start();
  Answer({[&](TfrmClientError& dialog) { dialog.Button3()->click(); }});
  RecordingTerminal form(events_);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.Terminated());
  EXPECT_EQ(tabs, std::vector<std::string>{"tabMultiUser"});
  EXPECT_TRUE(form.Settings->UseLocalModem);

  EXPECT_EQ(events_, (std::vector<std::string>{"dialog", "setup", "log-in"}));
  // The folder still has no settings copy. The check passes because local mode is on, and shown_
  // staying at 1 proves that no second dialog came.
  EXPECT_TRUE(form.CheckServerPresent());
  EXPECT_EQ(shown_, 1u);
}

}  // namespace
}  // namespace quorlen
