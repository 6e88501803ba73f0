/*
 * Adapts TConnectionManager to the TRequestProcessing interface, so callers of the factory need
 * not know the processing types. One manager lives as long as the object and serves its folder
 * queries and requests alike.
 */
#include "server/shell/connection_processing.h"

#include "server/processing/connection_manager.h"
#include "server/processing/monitor_trans_process.h"

namespace quorlen {

namespace {

class TConnectionProcessing : public TRequestProcessing {
 public:
  std::vector<std::string> TransactionFolders() override {
    std::vector<std::string> folders;
    connections_.GetTransactionFolders(folders);
    return folders;
  }

  // The process object lasts for one request, while the connections passed to it come from the
  // longer-lived manager.
  void Process(TRequest& request, bool offline) override {
    TMonitorTransProcess process(request, offline, connections_.GetConcordTransactions(request),
                                 connections_.FennickComGeneral(), connections_.FennickComStoreValue(),
                                 connections_.KdrComGeneral(), connections_.KdrComRetail());
    process.Execute();
  }

 private:
  TConnectionManager connections_;
};

}  // namespace

std::unique_ptr<TRequestProcessing> CreateConnectionProcessing() {
  return std::make_unique<TConnectionProcessing>();
}

}  // namespace quorlen
