#pragma once
// The wait of a transaction for its answer, shown: "Processing Quorlen
// Transaction", the transaction's caption, the elapsed time over a strip of
// 28 cells in which a run of four lit cells moves, and "Cancel", enabled
// exactly while the request file is there (once the server has taken the
// request it can no longer be withdrawn). The dialog polls the wait every
// 250 ms and closes when the wait is over; it has no close box, and neither
// Escape nor the window manager ends it.
//
// WaitForAnswerFile is the whole wait as the terminal's pages, settlement
// and the queries call it.
#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "common/submission/submission_services.h"

class QLabel;
class QPushButton;
class QTimer;

namespace quorlen {

class TAnswerWait;

class TfrmProcess : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kImageCount = 28;
  static constexpr int kRunLength = 4;

  // `caption` as it is shown (WaitForAnswerFile puts a blank in front).
  TfrmProcess(TAnswerWait& wait, const std::string& caption, QWidget* parent = nullptr);

  // Shows or hides cell 1 to 28; other numbers do nothing.
  void SetImageVisible(int image, bool visible);
  // The cells lit now, in order.
  std::vector<int> LitImages() const;

 public slots:
  // Escape: the wait goes on.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void TimerTimer();
  void Timer1Timer();
  void btnCancelClick();

 private:
  void BuildStrip(QWidget* box);

  TAnswerWait& wait_;
  QLabel* lblCaption_ = nullptr;
  QLabel* lblTime_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  QTimer* Timer_ = nullptr;
  QTimer* Timer1_ = nullptr;
  std::array<QLabel*, kImageCount> images_{};
  int position_ = 0;
};

// Waits for the answer of a request file (TCCTermTrans::WriteRequestFile gave
// its path) and hands the outcome to the caller: kinds 0 (comma-separated
// requests) and 2 (XML e-check requests) in the modal dialog, kind 1
// (queries) without one, polling every 500 ms in a loop of its own that
// paints the windows while none of them takes input; the time-out is
// [GENERAL] TRANSACTIONTIMEOUT; in local mode the server's end ends it at
// once (TAnswerWait::WatchServer). True when
// the answer was found; the values and the list as TAnswerWait::HandOver
// gives them, and in `requestWithdrawn` (when given) whether the wait deleted
// the request before the server took it. Raises when an answer cannot be
// read even on the second try.
bool WaitForAnswerFile(const std::string& answerPath, const std::string& captionText, bool& approved,
                       std::string& message, std::string& avsResult, std::string& cvResult,
                       std::vector<std::string>& answerLines, int kind,
                       const TSubmissionServices& services = DefaultSubmissionServices(),
                       bool* requestWithdrawn = nullptr);

}  // namespace quorlen
