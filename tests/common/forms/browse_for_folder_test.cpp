/*
 * Tests BrowseForFolder with a scripted dialog put in through SetFolderDialog, then
 * TQtFolderDialog itself in Qt's modal loop. SetFolderDialog gives back the dialog it replaces,
 * and the first two tests put that one back at their end, because the dialog in use is shared
 * between tests.
 */
#include "common/forms/browse_for_folder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "platform/system_root.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

struct ScriptedDialog : TFolderDialog {
  bool Choose(const std::string& title, std::string& folder) override {
    shownTitle = title;
    openedAt = folder;
    // An empty answer plays the part of Cancel: folder stays as it came in and the result is
    // false.
    if (answer.empty()) return false;
    folder = answer;
    return true;
  }
  std::string answer;
  std::string shownTitle;
  std::string openedAt;
};

TEST(BrowseForFolderTest, ChosenFolderIsGivenAndCancelLeavesThePath) {
  auto dialog = std::make_shared<ScriptedDialog>();
  const auto previous = SetFolderDialog(dialog);
  std::string path = "/previous";
  EXPECT_FALSE(BrowseForFolder(path));
  EXPECT_EQ(path, "/previous");
  EXPECT_EQ(dialog->shownTitle, "Select Transaction Directory");
  dialog->answer = "/srv/tran";
  EXPECT_TRUE(BrowseForFolder(path));
  EXPECT_EQ(path, "/srv/tran");
  EXPECT_EQ(dialog->openedAt, "/previous");
  SetFolderDialog(previous);
}

TEST(BrowseForFolderTest, TheDialogOpensAtTheConfiguredFolderOfThisMachine) {
  testing::TempRoot root;
  auto dialog = std::make_shared<ScriptedDialog>();
  const auto previous = SetFolderDialog(dialog);
  std::string path = "C:\\Quorlen\\Transactions";
  EXPECT_FALSE(BrowseForFolder(path));
  // Only the dialog sees the folder as it lies under the temporary root; after a cancel the caller
  // still has the drive path it passed.
  EXPECT_EQ(dialog->openedAt, root.File("Quorlen/Transactions"));
  EXPECT_EQ(path, "C:\\Quorlen\\Transactions");
  SetFolderDialog(previous);
}

TEST(BrowseForFolderTest, QtDialogOffersFoldersOnlyAndGivesTheChosenOne) {
  testing::QtTestApp();
  testing::TempRoot root;
  ASSERT_TRUE(ForceDirectories(root.File("Tran")));
  const std::string wanted = root.File("Tran");
  QString title;
  bool foldersOnly = false;
  // Choose blocks until its dialog closes, so the steps that work the dialog are queued first and
  // run inside its loop. A failed ASSERT in here leaves the lambda only, not the test.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    foldersOnly = dialog->fileMode() == QFileDialog::Directory && dialog->testOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(QString::fromStdString(root.Path()));
    dialog->selectFile(QString::fromStdString(wanted));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, reached through its base
  });
  TQtFolderDialog qt;
  std::string chosen;
  ASSERT_TRUE(qt.Choose("Select Transaction Directory", chosen));
  EXPECT_EQ(chosen, wanted);
  EXPECT_EQ(title, "Select Transaction Directory");
  EXPECT_TRUE(foldersOnly);

  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  chosen = "kept";
  EXPECT_FALSE(qt.Choose("Select Transaction Directory", chosen));
  EXPECT_EQ(chosen, "kept");
}

}  // namespace
}  // namespace quorlen
