/*
 * Serves the client's control calls on the host engine. Failures of starting and of rolling the
 * record file over pass through Report, which sets the error text before the HRESULT is returned;
 * the other methods return S_OK.
 */
#include "FZCom/com/fz_general.h"

#include <atomic>

#include "FZCom/com/fz_errors.h"
#include "common/store/call_journal.h"
#include "FZCom/storage/record_files.h"

namespace quorlen {

namespace {

// These are the table's HRESULTs for -1011, -1030 and -1031, so Report finds their texts.
constexpr HRESULT kWriteFailed = MakeHResult(0x80040011);
constexpr HRESULT kServerNotRunning = MakeHResult(0x80040030);
constexpr HRESULT kThreadFailed = MakeHResult(0x80040031);

std::atomic<TFZConfigurationDialog> configurationDialog{nullptr};

HRESULT Report(HRESULT result) {
  FZReportComError(result);
  return result;
}

}  // namespace

void SetFZConfigurationDialog(TFZConfigurationDialog show) { configurationDialog = show; }

HRESULT CGeneral::StartServer() { return api_.Start() ? S_OK : Report(kThreadFailed); }

HRESULT CGeneral::StopServer() {
  api_.Stop();
  return S_OK;
}

HRESULT CGeneral::CreateTransHistory() {
  if (!api_.IsRunning()) return Report(kServerNotRunning);
  return CFZTranFile().RollOver() == 0 ? S_OK : Report(kWriteFailed);
}

HRESULT CGeneral::ConfigureFZCom() {
  // The pointer is read once, so the test and the call see the same value.
  if (const TFZConfigurationDialog show = configurationDialog; show != nullptr) (void)show();
  return S_OK;
}

HRESULT CGeneral::GetVersionInfo(std::string& pvarVersionInfo) {
  pvarVersionInfo = LoadComString(kFennickComVersionStringId, FennickComErrors());
  return S_OK;
}

HRESULT CGeneral::DropLine() {
  (void)api_.DropLine();
  return S_OK;
}

HRESULT CGeneral::SetRequestLine(ComText bstrRequestLine) {
  // The qualifier is needed: an unqualified name would find this method and call itself without
  // end.
  quorlen::SetRequestLine(bstrRequestLine);
  return S_OK;
}

}  // namespace quorlen
