#pragma once
// "Purge Credit Card Numbers": an authorised operator overwrites the card
// numbers of transactions older than a chosen day (at least 60 days back)
// after typing a confirmation phrase and answering a last question. The purge
// itself is PurgeNumbers (common/store/card_number_purge.h); its outcome,
// success or failure, goes to the audit log after it has run.
#include <QDate>
#include <QDialog>
#include <string>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace quorlen {

class TfrmPurgeCCNumbers : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormCaption = "Purge Credit Card Numbers";
  // The title of every box the dialog shows.
  static constexpr const char* kBoxCaption = "Quorlen";

  explicit TfrmPurgeCCNumbers(QWidget* parent = nullptr);

  // The purge of the rows `dayCount` days old or older under the wait cursor;
  // the number of rows changed. Raises as PurgeNumbers does.
  int PurgeNumbers(int dayCount);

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
};

// Shows the dialog modally until the operator closes it.
void ShowPurgeCCNumbersDialog();

}  // namespace quorlen
