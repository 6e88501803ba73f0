/*
 * Asks for a setup file through an installed chooser if there is one, or else through the file
 * dialog, and reports a cancel as false.
 */
#include "server/shell/forms/Fsetup_file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <mutex>

#include "common/forms/qt_text.h"

namespace quorlen {

namespace {

std::mutex g_chooserMutex;
TSetupFileChooser g_chooser;

bool ShowFileDialog(std::string& path) {
  QFileDialog dialog(QApplication::activeWindow(), QString(), QString(),
                     "Quorlen Config File (*.cfg);;All Files (*)");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("cfg");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = FromQString(dialog.selectedFiles().front());
  return true;
}

}  // namespace

TSetupFileChooser SetSetupFileChooser(TSetupFileChooser chooser) {
  std::lock_guard<std::mutex> lock(g_chooserMutex);
  TSetupFileChooser previous = std::move(g_chooser);
  g_chooser = std::move(chooser);
  return previous;
}

bool ChooseSetupFile(std::string& path) {
  TSetupFileChooser chooser;
  {
    // The chooser is copied under the lock but called after it is released. It may therefore wait
    // for an answer, or call SetSetupFileChooser itself, without blocking on this mutex.
    std::lock_guard<std::mutex> lock(g_chooserMutex);
    chooser = g_chooser;
  }
  return chooser ? chooser(path) : ShowFileDialog(path);
}

}  // namespace quorlen
