#pragma once
// QVAPNotCaptured's main window: the date range, the run that forces the
// "AP NOT CAPTURED" transactions, its log and the saving of the log.
#include <QWidget>
#include <string>

#include "tools/maintenance/not_captured/not_captured_run.h"

class QDateEdit;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace quorlen {

class TNotCapturedSettings;

inline constexpr const char* kNotCapturedTitle = "QVAPNotCaptured";

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // `hooks` supplies the load and the Force (the real ones by default); the
  // window supplies the log, the count, the bar and the pump. The start
  // checks run here; a failed one asks for the end of the program, which
  // comes once the event loop runs.
  explicit TForm1(TNotCapturedRunHooks hooks = DefaultHooks());
  ~TForm1() override;

  static TNotCapturedRunHooks DefaultHooks();

  bool EndRequested() const { return endRequested_; }
  // The log's lines as the list holds them.
  std::vector<std::string> LogLines() const;
  // Writes the log's lines to `path` (SaveNotCapturedLog).
  void SaveLogTo(const std::string& path) const;

  void btnProcessClick();
  void btnSaveLogClick();

 private:
  void AddLog(const std::string& text);
  void StartChecks();
  void RequestEnd();

  TNotCapturedRunHooks hooks_;
  std::unique_ptr<TNotCapturedSettings> settings_;
  QDateEdit* dtStart_;
  QDateEdit* dtEnd_;
  QPushButton* btnProcess_;
  QListWidget* lbResults_;
  QLabel* lbCount_;
  QProgressBar* ProgressBar1_;
  QPushButton* btnSaveLog_;
  QPushButton* btnExit_;
  bool endRequested_ = false;
  bool running_ = false;
};

}  // namespace quorlen
