#pragma once
// The set-up program's modem: finds the line a local server dials among the
// machine's modem lines, takes it for its own use while the configuration
// dialog is up and stores the chosen configuration (the line's init string)
// in "ModemSettings.mcf", which the server applies before every dial. It
// makes no call. Every box goes through the process's prompt.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linkservers/link/low_level_trace.h"
#include "platform/modem_line.h"
#include "tools/modemsetup/setup/setup_builds.h"

namespace quorlen::modemsetup {

// Shows the configuration dialog of the line: true with the new
// configuration in `configuration` after OK, false after Cancel.
using TConfigDialog = std::function<bool(const std::string& lineName, std::string& configuration)>;
// Stores the configuration file; false when it could not be written.
using TConfigWriter = std::function<bool(const std::string& path, const std::string& configuration)>;

class CModem {
 public:
  CModem(const TSetupBuild& build, TConfigDialog dialog, TConfigWriter writer = {});
  ~CModem();
  CModem(const CModem&) = delete;
  CModem& operator=(const CModem&) = delete;

  bool Open();
  bool Dial();
  // `sayWhenSaved`: a box tells where the configuration went.
  bool SaveDevConfig(bool sayWhenSaved = true);
  bool HangUp();

  // The selected line's number in the machine's line list, -1 for none.
  int Device() const { return device_; }

 private:
  int SelectLine();
  std::string NoLineAdvice() const;
  std::string CurrentConfiguration() const;
  void HandleTAPIError(std::uint32_t code);
  void WriteLowLevelLog(const std::string& text);
  void Show(const std::string& text) const;

  const TSetupBuild& build_;
  TConfigDialog dialog_;
  TConfigWriter writer_;
  std::string lineName_;
  std::unique_ptr<TLowLevelTrace> trace_;
  std::vector<std::string> lines_;
  int device_ = -1;
  TModemLineSettings line_;
  TModemLine modem_;
  bool initialised_ = false;
  std::string configuration_;
};

// The whole run: 0 when the configuration file was written, 1 otherwise.
int RunModemSetup(const TSetupBuild& build, const TConfigDialog& dialog, const TConfigWriter& writer = {});

}  // namespace quorlen::modemsetup
