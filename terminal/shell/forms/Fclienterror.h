#pragma once
// The dialog shown when the terminal does not find the processing server:
// retry, exit, or edit the transaction folder.
#include <QDialog>

class QLabel;
class QPushButton;

namespace quorlen {

class TfrmClientError : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kUpperText =
      "The Quorlen Server has not been detected.  The Server is either not running or is configured to use a "
      "different Transaction Folder than the one that Quorlen is configured to use.";
  static constexpr const char* kLowerText =
      "Please verify that the Quorlen Server is running and that the Transaction Folders are configured "
      "correctly.";

  explicit TfrmClientError(QWidget* parent = nullptr);

  // 'R' retry, 'X' exit (also when the dialog is closed otherwise), 'E' edit
  // the transaction folder.
  char Choice = 'X';

  QPushButton* Button1() const { return button1_; }
  QPushButton* Button2() const { return button2_; }
  QPushButton* Button3() const { return button3_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Choose(char choice);

  QPushButton* button1_;
  QPushButton* button2_;
  QPushButton* button3_;
};

// Shows the dialog modally and gives the clerk's choice.
char ShowClientError();

}  // namespace quorlen
