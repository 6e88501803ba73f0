#include "server/loop/connection_processing.h"

#include "server/intake/qv_tran_file.h"
#include "server/loop/put_back_at_stop.h"
#include "server/loop/thread_messages.h"
#include "server/processing/connection_manager.h"
#include "server/processing/monitor_trans_process.h"

namespace quorlen {

namespace {

// The processing of one request, with the links' objects as they are now.
TMonitorTransProcess NewProcess(TConnectionManager& connections, TRequest& request, bool offline) {
  connections.ReviveBeforeRequest();
  return TMonitorTransProcess(request, offline, connections.GetConcordTransactions(request),
                              connections.FennickComGeneral(), connections.FennickComStoreValue(),
                              connections.KdrComGeneral(), connections.KdrComRetail());
}

// A stop asked from the request's taking on, whichever way (stop_ways.h),
// or an ask of the window's that holds the work (thread_messages.h), ends it
// between two of its lines.
void StopBetweenLines(TMonitorTransProcess& process) { process.AskedBetweenLines(AskedSinceNow()); }

// A request taken and its processing in one object: a batch holds one per
// request until it is answered.
struct TTaken : TTakenRequest {
  TTaken(TConnectionManager& connections, TRequest& request, bool offline)
      : connections(connections), requestPath(request.GetFileName()), process(NewProcess(connections, request, offline)) {
    StopBetweenLines(process);
  }
  std::vector<TQVTran> Answer() override {
    process.Answer();
    if (process.HostApproved()) connections.LinkAnswered();
    return process.AnsweredIPTransactions();
  }
  bool PutBack(bool stopping) override { return PutBackAtStop(requestPath, stopping); }
  TConnectionManager& connections;
  const std::string requestPath;
  TMonitorTransProcess process;
};

class TConnectionProcessing : public TRequestProcessing {
 public:
  TFolderList GetTransactionFolders() override { return connections_.GetTransactionFolders(); }

  std::unique_ptr<TTakenRequest> Take(TRequest& request, bool offline) override {
    auto taken = std::make_unique<TTaken>(connections_, request, offline);
    taken->process.Take();
    return taken;
  }

  std::vector<TQVTran> Process(TRequest& request, bool offline) override {
    const std::unique_ptr<TMonitorTransProcess> process = Make(request, offline);
    StopBetweenLines(*process);
    process->Execute();
    if (process->HostApproved()) connections_.LinkAnswered();
    return process->AnsweredIPTransactions();
  }

  int HoldLineTotalsReview(TRequest& request, bool offline) override {
    return Make(request, offline)->HoldLineTotalsReview(false);
  }

  void GiftBatchCloseout(TRequest& request, bool offline) override {
    Make(request, offline)->GiftBatchCloseoutTransaction();
  }

  void Reload() override { connections_.Reload(); }

  void SendDueReversals() override { connections_.SendDueReversals(); }

  void StopReversals() override { connections_.StopReversals(); }

  void FinishLeftCalls() override { connections_.FinishLeftCalls(); }

  std::vector<TQVTran> ReadTransactions(TRequest& request) override {
    // Read as processing reads it, but never finished: nothing is answered.
    std::vector<TQVTran> read;
    TQVTranFile file;
    if (!file.Load(request)) return read;
    for (int index = 0; index < file.Count(); ++index) {
      TQVTran tran;
      if (file.GetTran(index, tran)) read.push_back(tran);
    }
    return read;
  }

 private:
  std::unique_ptr<TMonitorTransProcess> Make(TRequest& request, bool offline) {
    return std::unique_ptr<TMonitorTransProcess>(new TMonitorTransProcess(NewProcess(connections_, request, offline)));
  }

  TConnectionManager connections_;
};

}  // namespace

std::unique_ptr<TRequestProcessing> CreateConnectionProcessing() {
  return std::make_unique<TConnectionProcessing>();
}

}  // namespace quorlen
