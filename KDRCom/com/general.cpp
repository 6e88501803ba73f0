/*
 * Carries each call to the link engine, to the three record files or to a mark meant for the
 * caller's next call, and answers with an HRESULT. Only StartServer and CreateTransHistory report
 * a failure through a CComErrorReporter, made at the head of the method; SetRefundedSale returns
 * its failure unreported, and the other methods give S_OK whatever happened. The settings dialog
 * is reached through a function pointer set from outside.
 */
#include "KDRCom/com/general.h"

#include <atomic>
#include <string>
#include <string_view>

#include "KDRCom/com/keep_alive_mark.h"
#include "KDRCom/com/refunded_sale_mark.h"
#include "KDRCom/com/reversal_answer_moment.h"
#include "KDRCom/storage/error_log.h"
#include "common/store/call_journal.h"
#include "KDRCom/storage/record_files.h"
#include "linkservers/support/com_errors.h"

namespace quorlen {

namespace {

constexpr HRESULT kWriteFailed = MakeHResult(0x80040011);
constexpr HRESULT kServerNotRunning = MakeHResult(0x80040030);
constexpr HRESULT kThreadFailed = MakeHResult(0x80040031);

// Null until SetConfigurationDialog has run, which ConfigureKdrCom treats like a missing display.
std::atomic<TConfigurationDialog> configurationDialog{nullptr};

HRESULT Report(const CComErrorReporter& reporter, HRESULT result) {
  reporter.ReportComError(result);
  return result;
}

}  // namespace

void SetConfigurationDialog(TConfigurationDialog show) { configurationDialog = show; }

HRESULT CGeneral::StartServer() {
  const CComErrorReporter reporter;
  // The engine starts no second thread while its link thread runs.
  return engine_.StartCommThread() ? S_OK : Report(reporter, kThreadFailed);
}

HRESULT CGeneral::StopServer() {
  engine_.StopCommThread();
  return S_OK;
}

HRESULT CGeneral::CreateTransHistory() {
  const CComErrorReporter reporter;
  // Tested before any file is touched, so a call with the link stopped leaves all three as they
  // were.
  if (!engine_.IsRunning()) return Report(reporter, kServerNotRunning);
  // Each roll-over writes its own failure, naming the file, to the error log.
  const int results[] = {CC_CHTranFile().CreateHistory(), CADM_BALTranFile().CreateHistory(),
                         CDC_TRANSFile().CreateHistory()};
  // All three roll-overs have run by now; two failures still give one report.
  for (const int result : results) {
    if (result != 0) return Report(reporter, kWriteFailed);
  }
  return S_OK;
}

HRESULT CGeneral::GetVersionInfo(std::string& pvarVersionInfo) {
  pvarVersionInfo = LoadComString(kKdrComVersionStringId);
  return S_OK;
}

HRESULT CGeneral::ConfigureKdrCom() {
  // Read once, so the null test and the call see the same pointer.
  const TConfigurationDialog show = configurationDialog;
  if (show == nullptr || !show()) {
    CErrorLog().Write("Error in CGeneral::ConfigureKdrCom: no display to show the settings dialog on");
  }
  return S_OK;
}

HRESULT CGeneral::DropLine() {
  (void)engine_.DropLine();
  return S_OK;
}

HRESULT CGeneral::SetRequestLine(ComText bstrRequestLine) {
  // The keep-alive serves no request line; any line handed clears its mark.
  const bool keepAlive = std::string_view(bstrRequestLine) == kdrcom::kHoldLineKeepAlive;
  MarkKeepAlive(keepAlive);
  // Qualified, since the bare name would find this method. A keep-alive passes an empty line, so
  // an earlier request line does not stay set.
  quorlen::SetRequestLine(keepAlive ? std::string() : bstrRequestLine);
  return S_OK;
}

HRESULT CGeneral::SetRefundedSale(ComText bstrSale) {
  return MarkRefundedSale(std::string_view(bstrSale)) ? S_OK : local_server_error::InvalidArgument;
}

HRESULT CGeneral::GetReversalAnswerMoment(std::string& pvarMoment) {
  pvarMoment = TakeReversalAnswerMoment();
  return S_OK;
}

}  // namespace quorlen
