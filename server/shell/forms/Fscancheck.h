#pragma once
// "Quorlen Server - CC Sentinel AutoDetect": the operator swipes a card into
// the memo, and the sentinel characters the reader sent around each track
// become the setup's track sentinels.
#include <QDialog>
#include <string>

class QPlainTextEdit;

namespace quorlen {

class TfrmScanCheck : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormCaption = "Quorlen Server - CC Sentinel AutoDetect";

  explicit TfrmScanCheck(QWidget* parent = nullptr);

  QPlainTextEdit* Memo() const { return mmoScan_; }

  // What the last OK found; empty until then.
  std::string Track1Start;
  std::string Track1End;
  std::string Track2Start;
  std::string Track2End;

 public slots:
  void mmoScanChange();
  void btnOKClick();
  void btnClearClick();
  void btnCancelClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPlainTextEdit* mmoScan_ = nullptr;
};

// Shows the dialog modally; true and the four sentinels when it ended with OK,
// false with the outputs untouched otherwise.
bool DetectTrackSentinels(std::string& track1Start, std::string& track1End, std::string& track2Start,
                          std::string& track2End, QWidget* parent = nullptr);

}  // namespace quorlen
