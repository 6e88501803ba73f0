#pragma once
// "Purge Credit Card Numbers": an authorised operator overwrites the card
// numbers of transactions older than a chosen day (at least 60 days back)
// after typing a confirmation phrase and answering a last question. The purge
// itself is PurgeAndAudit (common/store/card_number_purge.h), run by the
// server's work thread when the dialog is handed a run; its outcome, success
// or failure, goes to the audit log after it has run.
#include <QDate>
#include <QDialog>
#include <functional>
#include <string>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace quorlen {

// Runs a confirmed purge elsewhere: its days and the cut-off day as shown.
using TPurgeRun = std::function<void(int dayCount, const std::string& priorTo)>;

class TfrmPurgeCCNumbers : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormCaption = "Purge Credit Card Numbers";
  // The title of every box the dialog shows.
  static constexpr const char* kBoxCaption = "Quorlen";

  explicit TfrmPurgeCCNumbers(QWidget* parent = nullptr);

  // Who runs each confirmed purge; without one the dialog runs it itself.
  void SetPurge(TPurgeRun purge) { purge_ = std::move(purge); }

 public slots:
  void dtPurgeDateChange();
  void spinDaysChange();
  void btnOKClick();
  void btnCancelClick();

 private:
  static QDate Today();

  QPlainTextEdit* Memo1_ = nullptr;
  QLabel* lblCoverButt_ = nullptr;
  QLineEdit* txtCoverButt_ = nullptr;
  QDateEdit* dtPurgeDate_ = nullptr;
  QSpinBox* spinDays_ = nullptr;
  QPushButton* btnOK_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  TPurgeRun purge_;
};

// Shows the dialog modally until the operator closes it; `purge` runs each
// purge confirmed (none: the dialog does).
void ShowPurgeCCNumbersDialog(TPurgeRun purge = {});

}  // namespace quorlen
