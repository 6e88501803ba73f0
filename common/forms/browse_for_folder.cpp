/*
 * Lets the operator pick a folder through a replaceable dialog object, which g_dialog holds under
 * g_dialogMutex.
 */
#include "common/forms/browse_for_folder.h"

#include <QApplication>
#include <QFileDialog>
#include <mutex>

#include "common/forms/center_on_screen.h"
#include "common/forms/qt_text.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

std::mutex g_dialogMutex;
std::shared_ptr<TFolderDialog> g_dialog;

}  // namespace

bool TQtFolderDialog::Choose(const std::string& title, std::string& folder) {
  QFileDialog dialog(QApplication::activeWindow(), ToQString(title));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // With no folder given, QFileDialog picks where it opens.
  if (!folder.empty()) dialog.setDirectory(ToQString(folder));
  CenterOnScreen(&dialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  folder = chosen.isEmpty() ? std::string() : FromQString(chosen.front());
  return true;
}

std::shared_ptr<TFolderDialog> SetFolderDialog(std::shared_ptr<TFolderDialog> dialog) {
  std::lock_guard<std::mutex> lock(g_dialogMutex);
  std::shared_ptr<TFolderDialog> previous = g_dialog;
  g_dialog = std::move(dialog);
  return previous;
}

bool BrowseForFolder(std::string& path) {
  std::shared_ptr<TFolderDialog> dialog;
  {
    // The lock covers only fetching the dialog, not the time it is open. The copied shared_ptr
    // keeps that dialog alive if SetFolderDialog replaces it meanwhile.
    std::lock_guard<std::mutex> lock(g_dialogMutex);
    if (!g_dialog) g_dialog = std::make_shared<TQtFolderDialog>();
    dialog = g_dialog;
  }
  // Works on a copy so that a cancel leaves path alone. After a choice, path holds the folder as
  // the dialog gave it, not mapped back.
  std::string chosen = path.empty() ? std::string() : MapPath(path);
  if (!dialog->Choose("Select Transaction Directory", chosen)) return false;
  path = chosen;
  return true;
}

}  // namespace quorlen
