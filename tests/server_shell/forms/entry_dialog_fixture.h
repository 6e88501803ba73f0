#pragma once
// The server's entry dialogs (merchant and store): an installation with a
// second folder "Quorlen/Other", the file dialog of "Load Setup File..."
// answered by `chosen_` (empty: cancelled), setup files as the vendor's
// program writes them, and every box answered from a script.
#include <gtest/gtest.h>

#include <QToolButton>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "common/crypto/qv_encrypt.h"
#include "common/forms/browse_for_folder.h"
#include "platform/system_root.h"
#include "server/shell/forms/Fsetup_file_dialog.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"

namespace quorlen::testing {

class EntryDialogTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    QtTestApp();
    BeTheServer();
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/Other")));
    previousChooser_ = SetSetupFileChooser([this](std::string& path) {
      if (chosen_.empty()) return false;
      path = chosen_;
      return true;
    });
  }
  void TearDown() override {
    SetSetupFileChooser(previousChooser_);
    SettingsTest::TearDown();
  }

  // A setup file: each line hex-scrambled.
  std::string SetupFile(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += TQVEncrypt::ScrambleHex(line) + "\r\n";
    root_.Write(name, text);
    return root_.File(name);
  }

  // The names of `count` controls in tab order from `first`.
  static std::vector<std::string> TabOrder(QWidget* first, int count) {
    std::vector<std::string> order;
    QWidget* w = first;
    for (int i = 0; i < count; ++i) {
      order.push_back(w->objectName().toStdString());
      do {
        w = w->nextInFocusChain();
      } while (w->focusPolicy() == Qt::NoFocus || w->focusProxy() != nullptr || w->objectName().isEmpty());
    }
    return order;
  }

  // Clicks the browse button with the folder dialog answering "/chosen/folder".
  static void BrowseTo(QToolButton* browse) {
    class Chooser : public TFolderDialog {
     public:
      bool Choose(const std::string& title, std::string& folder) override {
        EXPECT_EQ(title, "Select Transaction Directory");
        folder = "/chosen/folder";
        return true;
      }
    };
    const auto previous = SetFolderDialog(std::make_shared<Chooser>());
    browse->click();
    SetFolderDialog(previous);
  }

  PromptScript prompt_;
  std::string chosen_;

 private:
  TSetupFileChooser previousChooser_;
};

}  // namespace quorlen::testing
