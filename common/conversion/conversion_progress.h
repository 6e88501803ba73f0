#pragma once
// What a conversion run shows while it works. The converter's window
// implements it; the server's run and the tests use their own.
#include <string>

namespace quorlen {

enum class TConversionBar { ProgressFileList, ProgressFile, ProgressQVID, ProgressFileEncrypt };
enum class TConversionLabel { lblFile, lblEncrypt };

class IConversionProgress {
 public:
  virtual ~IConversionProgress() = default;
  virtual void SetPosition(TConversionBar bar, int position) = 0;
  virtual void SetMaximum(TConversionBar bar, int maximum) = 0;
  virtual void SetText(TConversionLabel label, const std::string& text) = 0;
  // The hourglass while a long piece of work runs.
  virtual void SetBusy(bool busy) = 0;
  // Lets the window process its messages, so it keeps painting.
  virtual void ProcessMessages() = 0;
};

// Shows nothing.
class TSilentProgress final : public IConversionProgress {
 public:
  void SetPosition(TConversionBar, int) override {}
  void SetMaximum(TConversionBar, int) override {}
  void SetText(TConversionLabel, const std::string&) override {}
  void SetBusy(bool) override {}
  void ProcessMessages() override {}
};

}  // namespace quorlen
