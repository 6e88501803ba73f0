#pragma once
// "Quorlen - Settlement": the clerk settles, forces or reviews the credit
// batch, closes the gift-card batch and deposits the day's electronic checks
// with their images. Every action is one request to the processing server
// and a wait for its answer; totals are shown in the text viewer.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/settings/vskkdr_ini.h"
#include "common/submission/submission_services.h"
#include "terminal/shell/settlement.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStatusBar;
class QTabWidget;
class QToolButton;

namespace quorlen {

class TfrmSettle : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSettle(QWidget* parent = nullptr, TSubmissionServices services = DefaultSubmissionServices());
  ~TfrmSettle() override;

  // A control of the dialog by its name ("txtPurCnt", "btnSettle", ...).
  template <class W = QWidget>
  W* Control(const char* name) const {
    return findChild<W*>(name);
  }
  QTabWidget* PageControl() const { return pages_; }
  QListWidget* Categories() const { return categories_; }
  QStatusBar* StatusBar() const { return statusBar_; }
  const TSettlementTotals& SettlementTotals() const { return totals_; }
  int HelpTopic() const { return helpTopic_; }

  // Handlers.
  void btnSettleClick();
  void btnForceSettleClick();
  void btnReviewClick();
  void btnExitClick();
  void btnUploadImagesClick();
  void DCOutBarVertListView1ButtonClick(int item);
  // Leaving an amount box: formats it, or says it is no amount.
  void FormatAmount(QLineEdit* box);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildToolBar();
  QWidget* BuildCategories();
  QWidget* BuildCreditPage();
  QWidget* BuildGiftPage();
  QWidget* BuildCheckPage();
  void FormCreate();
  void ShowPage(TSettlePage page);
  QLineEdit* Box(const char* name) const;
  std::string Text(const char* name) const;
  std::string MerchantID() const;
  std::string ReviewMerchantID() const;
  bool CheckPageActive() const;
  bool ValidateTotals();
  void ShowValidationError(const std::string& message, QWidget* box);
  void SettleChecks();
  void SettleCredit();
  void ForceCredit();
  void ForceGift();
  // Writes one request through `write` and waits for its answer.
  bool Submit(const std::function<bool(class TCCTermTrans&, std::string&)>& write, const std::string& caption,
              int kind, std::string& message, std::vector<std::string>& lines);
  void RunAction(const std::function<void()>& action);
  void PrintSettlementTotals(const std::string& title);
  void PrintBatchTotal(const std::string& title, const std::string& batchTotal);
  void ClearTotals();
  void ShowImageCount();

  std::unique_ptr<TVSKKDRini> settings_;
  TSubmissionServices services_;
  std::vector<TSettleCategory> categoryList_;
  TSettlementTotals totals_{};
  int helpTopic_ = 0;
  bool validating_ = false;
  QTabWidget* pages_ = nullptr;
  QListWidget* categories_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
};

// Opens the dialog modally and frees it when it closes.
void ShowSettleDialog();

}  // namespace quorlen
