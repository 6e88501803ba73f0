#pragma once
// "Quorlen Server - Offline Processing": the operator's consent to offline
// processing. Ticking the box turns OK into "&I AGREE".
#include <QDialog>

class QCheckBox;
class QPushButton;

namespace quorlen {

class TfrmOffline : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormCaption = "Quorlen Server - Offline Processing";

  explicit TfrmOffline(QWidget* parent = nullptr);

  bool Checked() const;
  void SetChecked(bool checked);

 public slots:
  void chkOfflineClick();

 private:
  QCheckBox* chkOffline_ = nullptr;
  QPushButton* btnOK_ = nullptr;
};

// Shows the dialog with the box set from `offline`; OK stores the box in
// `offline` and gives true, Cancel (or Esc) changes nothing and gives false.
bool ShowOfflineDialog(bool& offline);

}  // namespace quorlen
