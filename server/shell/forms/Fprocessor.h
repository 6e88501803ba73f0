#pragma once
// "Quorlen Processor": chooses the credit-card processor (the first processor
// Tarnwell, or Concord EFSNet) and the gift-card processor (Fennick; the
// EFSNet gift choice is kept hidden) and stores the choice in the merchant
// settings. The choice takes effect only after server and terminal restart.
#include <QDialog>
#include <memory>

class QRadioButton;

namespace quorlen {

class TVSKKDRini;

class TfrmProcessor : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormCaption = "Quorlen Processor";

  explicit TfrmProcessor(QWidget* parent = nullptr);
  ~TfrmProcessor() override;

  bool Changed() const { return changed_; }
  // OK only collects the choice (Credit, Gift): whoever opened the dialog
  // saves it.
  void SetCollectOnly() { collectOnly_ = true; }
  int Credit() const;
  int Gift() const;

 public slots:
  void ChangeProcessor();
  void Button1Click();
  void Button2Click();

 private:
  std::unique_ptr<TVSKKDRini> settings_;
  bool changed_ = false;
  bool collectOnly_ = false;
  QRadioButton* rbCCTWL_ = nullptr;
  QRadioButton* rbCCConcord_ = nullptr;
  QRadioButton* rbGCConcord_ = nullptr;
  QRadioButton* rbGCFennick_ = nullptr;
};

// Shows the dialog modally: true when the operator closed it with OK and the
// choice was saved, so server and terminal must be restarted.
bool ShowProcessorDialog();
// The same, the choice collected into `credit` and `gift` and not saved.
bool ShowProcessorDialog(int& credit, int& gift);

}  // namespace quorlen
