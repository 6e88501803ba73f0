#pragma once
// CGeneral, FennickCom's IGeneral: starts and stops the host engine, rolls
// the transaction record file over, shows the configuration dialog, gives the
// version text and drops the modem line. A failure is reported with its text
// from FennickCom's string table.
#include "FZCom/link/fz_link.h"
#include "common/com/com_igeneral.h"

namespace quorlen {

// Shows the configuration dialog modally and returns when it is closed;
// false, at once, when the process has no display to show it on. The program
// sets it: the dialog is a form, and this unit stays free of the form library.
using TFZConfigurationDialog = bool (*)();
void SetFZConfigurationDialog(TFZConfigurationDialog show);

class CGeneral final : public fennickcom::IGeneral {
 public:
  explicit CGeneral(CFZApi& api = CFZApi::Instance()) : api_(api) {}

  // Starts the engine's worker; one that runs is left as it is.
  HRESULT StartServer() override;
  HRESULT StopServer() override;
  // Rolls "SV_LOY_TRAN.dat" over while the engine runs; a file that is there
  // and cannot be rolled fails the call.
  HRESULT CreateTransHistory() override;
  // S_OK whatever the dialog did, and at once without a display.
  HRESULT ConfigureFZCom() override;
  HRESULT GetVersionInfo(std::string& pvarVersionInfo) override;
  HRESULT DropLine() override;
  // The request line of the caller's next call (call_journal.h); S_OK.
  HRESULT SetRequestLine(ComText bstrRequestLine) override;

 private:
  CFZApi& api_;
};

}  // namespace quorlen
