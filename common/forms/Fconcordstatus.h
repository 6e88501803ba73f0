#pragma once
// The EFSNet status window: a borderless box on top of every window that says
// "Please wait..." while a query runs. ShowConcordStatus and
// HideConcordStatus (common/system/concord_status.h) drive it once a program
// with a display has installed it.
#include <QWidget>
#include <memory>

class QLabel;

namespace quorlen {

class TStatusWindow;

class TfrmConcordStatus : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kDesignCaption = "Retrieving Information from Host";

  explicit TfrmConcordStatus(QWidget* parent = nullptr);

  QLabel* lblCaption() const { return lblCaption_; }

 protected:
  // The dark blue frame around the whole box.
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* lblCaption_ = nullptr;
};

// The status window of a program with a display, for SetConcordStatusWindow.
std::shared_ptr<TStatusWindow> QtConcordStatusWindow();

}  // namespace quorlen
