#pragma once
// CGeneral, KdrCom's IGeneral: starts, stops and drops the host link of the
// process's engine, rolls the record files over to their history names, gives
// the version text and shows the settings dialog. A failure is reported with
// its text from KdrCom's string table.
#include "common/com/com_igeneral.h"
#include "linkservers/link/exchange_engine.h"

namespace quorlen {

// Shows the settings dialog modally and returns when it is closed; false,
// at once, when the process has no display to show it on. The program sets
// it: the dialog is a form, and this unit stays free of the form library.
using TConfigurationDialog = bool (*)();
void SetConfigurationDialog(TConfigurationDialog show);

class CGeneral final : public kdrcom::IGeneral {
 public:
  explicit CGeneral(VskComm& engine = VskComm::GetInstance()) : engine_(engine) {}

  // Starts the link thread whenever it does not run (also after StopServer
  // or when it ended); a running one is left as it is.
  HRESULT StartServer() override;
  HRESULT StopServer() override;
  // Rolls the three record files while the link runs. A file that exists and
  // cannot be rolled (its history name taken, the folder not writable) fails
  // the call, after the other files have been rolled.
  HRESULT CreateTransHistory() override;
  HRESULT GetVersionInfo(std::string& pvarVersionInfo) override;
  // S_OK whatever the dialog did; without a display it logs that and returns at once.
  HRESULT ConfigureKdrCom() override;
  HRESULT DropLine() override;
  // The request line of the caller's next call (call_journal.h); S_OK.
  HRESULT SetRequestLine(ComText bstrRequestLine) override;
  // The moment the link's reader took in the answer to the reversal served
  // last, as decimal microseconds of the monotonic clock, taken: empty where
  // it got none or its line told none (reversal_answer_moment.h); S_OK.
  HRESULT GetReversalAnswerMoment(std::string& pvarMoment) override;
  // The sale ("item/batch") the caller's next call refunds, should it be a
  // return (refunded_sale_mark.h); InvalidArgument, nothing marked, for a text
  // that is not a sale's key.
  HRESULT SetRefundedSale(ComText bstrSale) override;

 private:
  VskComm& engine_;
};

}  // namespace quorlen
