#pragma once
// The about box that the server and the terminal share: a borderless picture
// in a frame with the program's text over its lower part. A click or any key
// closes it.
#include <QDialog>
#include <string>

class QLabel;

namespace quorlen {

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kBetaText = "BETA - Not For Distribution";

  explicit TfrmAbout(QWidget* parent = nullptr);

  QLabel* imgAbout() const { return imgAbout_; }
  QLabel* lblText() const { return lblText_; }
  QLabel* lblBeta() const { return lblBeta_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* imgAbout_;
  QLabel* lblText_;
  QLabel* lblBeta_;
};

// Shows the box modally with `text` in its text label and the beta label
// hidden. The title is not shown.
void ShowAboutBox(const std::string& title, const std::string& text);

}  // namespace quorlen
