#pragma once
// The update chooser: the offered updates of the definition file as a list,
// the general notes below, "&Update Now" and "&Cancel".
#include <QDialog>
#include <string>

class QLabel;
class QPlainTextEdit;
class QTreeWidget;

namespace quorlen {

class DefinitionFile;

class TfrmMain : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* parent = nullptr);

  // Shows a chooser filled from the definitions; true, with the chosen file
  // name, when it closed with "&Update Now".
  static bool SelectUpdate(const DefinitionFile& definitions, std::string& fileName);

  void Fill(const DefinitionFile& definitions);
  std::string SelectedFile;

 private:
  void btnUpdateClick();
  void btnCloseClick() { reject(); }

  QLabel* lblUpdates_;
  QTreeWidget* ListView1_;
  QPlainTextEdit* mmoNotes_;
};

}  // namespace quorlen
