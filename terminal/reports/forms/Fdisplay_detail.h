#pragma once
// The text viewer: a list of lines read-only in a fixed-pitch font with its
// line count, printed on the receipt printer unless the clerk picks another,
// or saved as a text file. While the viewer is open the current printer is
// the receipt printer; the one selected before comes back when it closes.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "terminal/reports/detail_text.h"

class QLineEdit;
class QPlainTextEdit;
class QStatusBar;

namespace quorlen {

// The print and save dialogs of the viewer; tests answer them.
class TDetailDialogs {
 public:
  virtual ~TDetailDialogs() = default;
  // Offers `printer`; true and the printer chosen, false when cancelled.
  virtual bool ChoosePrinter(QWidget* parent, std::string& printer) = 0;
  // `filter` in the file dialog's form ("Text (*.TXT);;All (*.*)"); true and
  // the file chosen, false when cancelled.
  virtual bool ChooseSaveFile(QWidget* parent, const std::string& filter, const std::string& defaultSuffix,
                              std::string& file) = 0;
};

// Installs the dialogs (nullptr: the Qt ones); gives the previous ones.
std::shared_ptr<TDetailDialogs> SetDetailDialogs(std::shared_ptr<TDetailDialogs> dialogs);
// The dialogs installed (the Qt ones unless a test installed others); the
// page reports ask for their printer through the same print dialog.
std::shared_ptr<TDetailDialogs> DetailDialogs();

class TfrmDisplayDetail : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDisplayDetail(QWidget* parent = nullptr);
  ~TfrmDisplayDetail() override;

  void SetLines(const std::vector<std::string>& lines);
  std::vector<std::string> Lines() const;
  // 471 by 516 when the window opens; it can be resized.
  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void btnPrintClick();
  void btnSaveAsClick();
  void btnOKClick();

 private:
  void FormCreate();
  void mmoDetailEnter();

  QPlainTextEdit* mmoDetail_ = nullptr;
  QLineEdit* Edit1_ = nullptr;
  QStatusBar* StatusBar1_ = nullptr;
  std::vector<std::string> lines_;
  int rememberedPrinter_ = -1;
};

// Shows the viewer modally with the lines, the caption and the window state.
class TQtDetailTextViewer : public TDetailTextViewer {
 public:
  void Show(const std::vector<std::string>& lines, const std::string& caption, TWindowState state) override;
};

// Makes ShowDetailText use the viewer; called once by the terminal after its
// QApplication exists.
void InstallDetailTextViewer();

}  // namespace quorlen
