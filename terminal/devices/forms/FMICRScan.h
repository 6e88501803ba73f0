#pragma once
// The check scan window: "Check Scan" with one status line and "&Cancel"
// (also Esc). The scan starts once the window shows, polls the scanner every
// 50 ms and ends with the OK result when the scan is over, with the MICR line
// read or an empty one after the "Scan Error:  " message; Cancel during the
// wait resets the scanner and ends with the cancel result.
//
// ScanCheckMICR is the scan as the check page calls it; OpenCheckImager and
// CloseCheckImager open the scanner for the process and close it at the end.
#include <QDialog>
#include <chrono>
#include <string>

#include "terminal/devices/check_imager_device.h"
#include "terminal/devices/check_scan.h"

class QLabel;
class QPushButton;
class QTimer;

namespace quorlen {

class TfrmMICRScan : public QDialog {
  Q_OBJECT

 public:
  TfrmMICRScan(const std::string& amount, QWidget* parent = nullptr,
               std::chrono::milliseconds limit = kCheckScanLimit);

  // The MICR line read; empty until a scan has read one.
  const std::string& Micr() const { return scan_.Micr(); }
  void ShowStatus(const std::string& text);

 public slots:
  // Esc: as Cancel.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void ScanCheck();
  void PollTimer();
  void Button3Click();

 private:
  void Finish();

  TCheckImagerDevice imager_;
  TCheckScan scan_;
  bool cancelled_ = false;
  QLabel* lblStatus_ = nullptr;
  QPushButton* Button3_ = nullptr;
  QTimer* pollTimer_ = nullptr;
};

// True with the MICR line read (possibly empty) when the window closed with
// OK; false, `micr` unchanged, when the clerk cancelled. The first call of the
// process opens the scanner.
bool ScanCheckMICR(std::string& micr, const std::string& amount,
                   std::chrono::milliseconds limit = kCheckScanLimit);

// Opens the scanner when one is configured, with the hourglass while it
// opens; always true.
bool OpenCheckImager();
// Closes the scanner when one is configured; whatever fails on the way is ignored.
void CloseCheckImager();
// Whether this process has opened the scanner (by its first scan).
bool& CheckImagerOpened();

}  // namespace quorlen
