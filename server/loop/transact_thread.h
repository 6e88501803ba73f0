#pragma once
// Report queries are answered beside the request loop: reading the database
// for a long date range must not hold up the transactions behind it. The
// monitor loop hands every ".QVXMLREQ" request to a new TTransact_Thread,
// which reads the query file, loads the report list it asks for from this
// server's database and writes the list's data packet as the ".QVXMLANS"
// answer. Every query gets an answer: one that cannot be read or answered
// gets a packet saying "F", so its asker never waits for a held file.
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/core/qv_tran.h"
#include "server/intake/qv_tran_file.h"
#include "server/intake/request.h"

namespace quorlen {

class TTransact_Thread {
 public:
  // Takes the request over; nothing runs before Execute.
  explicit TTransact_Thread(TRequestPtr request);
  TTransact_Thread(const TTransact_Thread&) = delete;
  TTransact_Thread& operator=(const TTransact_Thread&) = delete;

  void Execute();

  // The batch numbers of a comma-separated list.
  static void SplitBatchList(const std::string& text, std::vector<std::string>& list);

 private:
  void RunQuery(bool efsnet);
  void CardDetailQuery();
  void EFSNetDetailQuery();
  void GiftDetailQuery();
  void MerchantIDQuery();
  // The answer of a query that got none: an empty packet saying "F".
  void AnswerFailed(const std::string& step, const std::string& message);

  TRequestPtr request_;
  TQVTranFile file_;
  TQVTran tran_;
  // Of the query file: its folder (with separator) and base name.
  std::string folder_;
  std::string baseName_;
};

// The query threads of the server. The server waits for them, within a
// limit, before it releases what they use.
class TQueryThreads {
 public:
  TQueryThreads();
  // Waits for the running threads (WaitAll with the default limit).
  ~TQueryThreads();
  TQueryThreads(const TQueryThreads&) = delete;
  TQueryThreads& operator=(const TQueryThreads&) = delete;

  static constexpr std::chrono::seconds kShutdownLimit{60};

  // Starts one thread for the request.
  void Start(TRequestPtr request);
  // True when every thread has ended within the limit; threads still running
  // then are left to end with the process.
  bool WaitAll(std::chrono::milliseconds limit);
  int Running();

 private:
  struct TEntry {
    std::thread thread;
    bool done = false;
  };
  struct TState {
    std::mutex mutex;
    std::condition_variable ended;
    std::list<TEntry> threads;
  };
  void JoinFinished();

  std::shared_ptr<TState> state_;
};

}  // namespace quorlen
