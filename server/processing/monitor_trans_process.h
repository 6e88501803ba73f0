#pragma once
// The processing of one request of the server: its transactions are loaded
// through the request facade, validated, dispatched by type code and by the
// processor selection of the merchant settings to a processor link, and each
// is answered in the request's own format. Training mode, offline mode and
// the refusal of requests without an EFSNet store are decided here, before
// any processor is contacted.
//
// The shell makes one object per request (and one for the hold-line query
// and one for the automatic gift batch close-out), calls exactly one of
// Execute, HoldLineTotalsReview or GiftBatchCloseoutTransaction, and frees it.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/com/com_igeneral.h"
#include "common/com/com_iretail.h"
#include "common/com/com_istorevalue.h"
#include "server/core/qv_tran.h"
#include "server/intake/qv_tran_file.h"
#include "server/intake/request.h"
#include "server/processors/base/concord_transactions.h"
#include "server/processors/base/fz_transaction.h"
#include "server/processors/base/fz_web_transaction.h"
#include "server/processors/base/lost_link_calls.h"
#include "server/processors/base/processing_texts.h"
#include "server/processors/base/requests_first.h"
#include "server/processors/base/twl_transactions.h"
#include "server/processing/transaction_routes.h"

namespace quorlen {

class TMonitorSetup;
class TVSKKDRini;
class TGiftIni;

class TMonitorTransProcess {
 public:
  // Takes a count on each reference (any may be empty: its server object
  // could not be created) and borrows the request and the store (null when
  // the credit-card processor is not EFSNet or no store matches the request).
  TMonitorTransProcess(TRequest& request, bool offline, TConcordTransactions* store,
                       std::shared_ptr<fennickcom::IGeneral> fennickGeneral,
                       std::shared_ptr<IStoreValue> storeValue,
                       std::shared_ptr<kdrcom::IGeneral> kdrGeneral,
                       std::shared_ptr<IRetail> retail);
  ~TMonitorTransProcess();
  TMonitorTransProcess(const TMonitorTransProcess&) = delete;
  TMonitorTransProcess& operator=(const TMonitorTransProcess&) = delete;

  // Loads the request, answers every transaction of it and finishes the answer.
  void Execute();
  // Execute in two halves: the request loaded (a file request taken into its
  // hold state), then every transaction answered and the answer finished.
  bool Take();
  void Answer();
  // Dispatches the working record (already validated).
  void ProcessTransaction();
  // The first processor's totals review (the hold-line keep-alive with
  // `requested` false); 0 for any other processor.
  int HoldLineTotalsReview(bool requested);
  // The gift-card batch close-out of the working record, without a line drop.
  void GiftBatchCloseoutTransaction();

  // The record every transaction of the request passes through, each line
  // starting from it at its defaults.
  TQVTran& WorkingRecord() { return tran_; }
  // An IP request's transactions as they were answered, in order: what names
  // them when the answer does not reach the client.
  const std::vector<TQVTran>& AnsweredIPTransactions() const { return answeredIP_; }
  // A card processor approved one of the request's calls: its link is up.
  bool HostApproved() const { return hostApproved_; }
  // Whether the server was asked to stop since the request was taken: asked
  // between two lines of a request of many. The line in hand is finished (a
  // call at its host is never cut); the lines after it go to no host and
  // are answered not sent (not_sent_lines.h), so that the whole answer is
  // in place before the server ends. Without one, every line is processed.
  void StopBetweenLines(std::function<bool()> stopAsked) {
    AskedBetweenLines([stopAsked = std::move(stopAsked)]() -> const char* { return stopAsked() ? "Stop" : nullptr; });
  }
  // The same for a stop or an ask that holds the work: `asked` names who
  // asked ("Stop", or the ask as the trace names it), null while nobody did.
  void AskedBetweenLines(std::function<const char*()> asked) { stopAsked_ = std::move(asked); }

 private:
  void DebugTestTransaction();
  // `processorRefusal`: the store's processor's words for a kind it does not
  // take (null: it takes it), which no replay could carry out.
  void OfflineTransaction(bool approve, const char* processorRefusal = nullptr);
  const char* StoreRefusal(const TCardRoute& route) const;
  void DropKdrComLine();
  template <typename General>
  void HandRequestLine(General* general, TLinkServer link);
  // Marks KdrCom's next call as the hold-line keep-alive (true), or takes
  // the mark back (false); a failure is traced only.
  void MarkKeepAlive(bool keepAlive);
  // The link a line of type `code` calls (requests_first.h), as it is routed.
  int LinkOf(int code) const;
  void RunCardRoute(int code);
  void RunGiftRoute(int code);
  // The working record of a request the server makes itself, linked to it
  // as a format links what it reads, with the merchant of its folder.
  void LinkOwnRecord();
  // The links for a route, made on first use.
  TRouteLinks Links();
  // `stopped`: the server was asked to stop before the line went.
  void AnswerLine(int index, bool stopped);
  void TraceNotSent(int from, int count, const std::string& asked) const;

  // From its taking to the end of its answer the request goes before the
  // reversals due: those of every link while its line is not read yet, then
  // those of the link the line calls.
  TRequestInHand inHand_;
  // A link program whose objects were missing when this request was taken
  // (its start still under way) is waited for, bounded (link_start.h).
  void AwaitKdrCom();
  void AwaitFennickCom();

  std::shared_ptr<IRetail> retail_;
  std::shared_ptr<kdrcom::IGeneral> kdrGeneral_;
  std::shared_ptr<IStoreValue> storeValue_;
  std::shared_ptr<fennickcom::IGeneral> fennickGeneral_;
  TConcordTransactions* store_;
  // The processor links, made when a transaction first needs them: most
  // requests (training, offline, a refusal) never call one.
  std::unique_ptr<TFZWebTransaction> fzWeb_;
  std::unique_ptr<TFZTransaction> fz_;
  std::unique_ptr<TTWLTransactions> twl_;
  // Shared read-only with the other requests of the pass (request_settings.h).
  std::shared_ptr<const TMonitorSetup> serverSettings_;
  std::shared_ptr<const TVSKKDRini> merchantSettings_;
  std::shared_ptr<const TGiftIni> giftSettings_;
  TQVTranFile tranFile_;
  // The working record (some 3 kB), one a finished request left where there
  // is one: taken from the allocator for every request, it went the slow way
  // round, behind the frees of the thread that puts answers in place.
  std::unique_ptr<TQVTran> record_;
  TQVTran& tran_;
  std::vector<TQVTran> answeredIP_;
  TRequest& request_;
  bool loaded_ = false;
  bool hostApproved_ = false;
  std::function<const char*()> stopAsked_;
  std::string requestPath_;
  std::string requestBaseName_;
  bool offline_;
};

}  // namespace quorlen
