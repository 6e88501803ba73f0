#pragma once
// The conversion window: it holds one conversion run, starts it once it is
// shown and closes when the run ends. It cannot be closed while the run goes
// on. Without a display (the offscreen platform, as the server runs headless)
// the run is the same and its progress also goes to standard error.
#include <QDialog>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/conversion/conversion_progress.h"
#include "common/conversion/tran_file_convert.h"

class QLabel;
class QProgressBar;

namespace quorlen {

class TfrmTranFileConvert : public QDialog, public IConversionProgress {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Transaction File Conversion";

  // The form's creation: the run's set-up (folders, the first merchant's ids).
  explicit TfrmTranFileConvert(QWidget* parent = nullptr);
  ~TfrmTranFileConvert() override;

  TTranFileConvert& Convert() { return *convert_; }
  // Why the run may not start yet (the server's request in hand); empty once
  // it may. The form stands meanwhile, saying why. None: the run starts once
  // the form is shown.
  void SetWaitFor(std::function<std::string()> busy) { waitFor_ = std::move(busy); }
  QLabel* lblWait() const { return lblWait_; }
  // Shows the window modally; the run starts once it is shown and closes it
  // at its end. True when the run logged no error.
  bool RunModal();
  bool Running() const { return running_; }

  QLabel* lblFile() const { return lblFile_; }
  QLabel* lblEncrypt() const { return lblEncrypt_; }
  QProgressBar* Bar(TConversionBar bar) const;

  // IConversionProgress
  void SetPosition(TConversionBar bar, int position) override;
  void SetMaximum(TConversionBar bar, int maximum) override;
  void SetText(TConversionLabel label, const std::string& text) override;
  void SetBusy(bool busy) override;
  void ProcessMessages() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void ConvertAllFiles();
  void Say(const std::string& line) const;

  std::unique_ptr<TTranFileConvert> convert_;
  std::function<std::string()> waitFor_;
  QLabel* lblWait_ = nullptr;
  QLabel* lblFile_ = nullptr;
  QLabel* lblEncrypt_ = nullptr;
  QProgressBar* progressFileList_ = nullptr;
  QProgressBar* progressFile_ = nullptr;
  QProgressBar* progressQVID_ = nullptr;
  QProgressBar* progressFileEncrypt_ = nullptr;
  bool headless_ = false;
  bool started_ = false;
  bool running_ = false;
  bool succeeded_ = false;
  int busy_ = 0;
  std::chrono::steady_clock::time_point lastMessages_{};
};

// What a call of ConvertTranFiles did.
enum class TConversionOutcome { Converted, ErrorsLogged };

// The counts of a run, for its closing message.
struct TConversionSummary {
  std::size_t filesFound = 0;
  std::size_t filesImported = 0;
  std::size_t recordsImported = 0;
};

// The conversion's entry, as QVConvert and the server call it: the window is
// made, the five lists filled and, when they hold any file, the run shown
// modally, its start waiting for `waitFor` (SetWaitFor). Needs the program's
// QApplication.
TConversionOutcome ConvertTranFiles(TConversionSummary* summary = nullptr,
                                    std::function<std::string()> waitFor = {});

}  // namespace quorlen
