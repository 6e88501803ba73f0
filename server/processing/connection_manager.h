#pragma once
// The server's one owner of its processor connections: the four objects of
// the two local servers (KdrCom for the first processor, FennickCom for the
// gift-card processor), held from start to shutdown, and one EFSNet store link
// per store of "Concord.ini". It also chooses the store for a request and
// lists the folders the request loop polls, and runs the reversals due beside
// the request loop (due_reversal_runner.h). Main thread only; each link
// program's start runs on a thread of its own (link_start.h).
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/com/com_igeneral.h"
#include "common/com/com_iretail.h"
#include "common/com/com_istorevalue.h"
#include "platform/folder_round.h"
#include "platform/mapped_folders.h"
#include "server/intake/folder_list.h"
#include "server/intake/request.h"
#include "server/processing/due_reversal_runner.h"
#include "server/processing/left_server_calls.h"
#include "server/processing/link_start.h"
#include "server/processors/base/concord_transactions.h"
#include "server/processors/base/link_restart.h"

namespace quorlen {

class TConcordINI;
class TVSKKDRini;
class TMonitorSetup;

// How the manager makes the local servers' objects. Each gives S_OK with the
// object or a failure code (its text in the thread's last-error slot).
struct TComObjectCreators {
  std::function<HRESULT(std::shared_ptr<IRetail>&)> CreateRetail;
  std::function<HRESULT(std::shared_ptr<kdrcom::IGeneral>&)> CreateKdrGeneral;
  std::function<HRESULT(std::shared_ptr<IStoreValue>&)> CreateStoreValue;
  std::function<HRESULT(std::shared_ptr<fennickcom::IGeneral>&)> CreateFennickGeneral;
};

// The objects of the registered classes "KdrCom.Retail", "KdrCom.General",
// "FennickCom.StoreValue" and "FennickCom.General", their servers started on demand.
TComObjectCreators LocalServerObjectCreators();

class TConnectionManager {
 public:
  // How long the server's start, or a revive before a request, waits for a
  // link start before it leaves it to its thread: a program that starts
  // as it should is there for the first request.
  static constexpr std::chrono::milliseconds kStartHold = TLinkStart::kTraceAfter;
  // How long a request that needs a link whose start is under way waits
  // for it: as long as the program itself waits for the key service before
  // it refuses a card request.
  static constexpr std::chrono::milliseconds kRequestStartWait = KeyServiceWaitLimit;
  // The pause before the timer begins again a start that made nothing.
  static constexpr std::chrono::milliseconds kStartRetryPause{10000};
  // Creates the four objects whatever the processor selection (one that
  // cannot be created stays empty and the server goes on), starts the host
  // links of the selected processors' servers and builds the stores.
  explicit TConnectionManager(const TComObjectCreators& creators = LocalServerObjectCreators());
  // Drops the held lines of the selected processors' servers and releases
  // every object.
  ~TConnectionManager();
  TConnectionManager(const TConnectionManager&) = delete;
  TConnectionManager& operator=(const TConnectionManager&) = delete;

  // Reads the settings files again and rebuilds the stores; the local
  // servers' objects stay as they are.
  void Reload();

  // A local server found ended since the last request (its objects'
  // connection closed, by a crash or a kill) is started again as at start,
  // and the rows it left in its spool are put in; copies of calls that wait
  // are settled; the reversals due may go then.
  void ReviveEndedServers();
  // Before each request: ReviveEndedServers when a local server has ended,
  // else only the nudge of the reversals due. Copies of calls that wait are
  // the timer's (FinishLeftCalls), so that no request looks for them on disk.
  void ReviveBeforeRequest();
  // The reversals due may go (the database is ready, a link may be up): a
  // pass beside the request loop, none before the first call of this.
  void SendDueReversals();
  // The server stops: no reversal try starts any more; one in flight ends
  // first (one bounded try), and what is due stays due.
  void StopReversals();
  // A host answered a call of the request just processed: the reversals due
  // go within seconds, not after the wait that follows a try that met none.
  void LinkAnswered();
  // Calls whose row is not in yet are finished without waiting for a
  // request: a link server that ended during a call (or whose calls' copies
  // wait, of this run or an earlier one) is started again at once, so that
  // its recovery and the calls' rows follow; the server's own calls whose
  // outcome no disk could keep become their rows once the database takes
  // them. The reversals due are nudged when a row went in, and when a
  // settings file was written (the re-connect brought a link back that can
  // reverse). Called by the request loop's timer, once a second, and within
  // a pass that goes on.
  void FinishLeftCalls();

  // The store for a request (borrowed until the next Reload), or null: none
  // unless the credit-card processor is EFSNet; the only store when there is
  // one; else the store of the request file's folder, or of the
  // "<MERCHANTID>" of an IP request.
  TConcordTransactions* GetConcordTransactions(const TRequest& request) const;

  // The folders to poll, sorted, each once whatever its letter case: the
  // server's transaction folder and "LocalTran" below the installation
  // folder, then the merchants' folders (the stores' folders under EFSNet)
  // that exist, "<Default>" left out. The same list object while neither the
  // settings nor any merchant folder's existence changed; only the folders
  // that may have changed are looked at (folder_round.h).
  TFolderList GetTransactionFolders();

  // Counted copies for the processing objects; empty when not created.
  std::shared_ptr<IRetail> KdrComRetail() const { return retail_; }
  std::shared_ptr<kdrcom::IGeneral> KdrComGeneral() const { return kdrGeneral_; }
  std::shared_ptr<IStoreValue> FennickComStoreValue() const { return storeValue_; }
  std::shared_ptr<fennickcom::IGeneral> FennickComGeneral() const { return fennickGeneral_; }

  int StoreCount() const { return static_cast<int>(stores_.size()); }
  TConcordTransactions* Store(int i) const { return stores_.at(static_cast<std::size_t>(i)).get(); }

 private:
  // One pass of the reversals due, on the runner's thread
  // (connection_due_reversals.cpp): the first processor's through KdrCom's
  // object, each EFSNet store's. False when a try met no host.
  bool ReverseDueCalls(const std::atomic<bool>& stopping);
  // Begins the link server's start on a thread of its own (link_start.h):
  // its objects made (the program started when it is not running) and its
  // line opened when it is the store's processor. The objects are taken
  // when the start is over: at once when it is over within `hold`, else by
  // the timer, a request that needs them, or the next start.
  void StartKdrCom(std::chrono::milliseconds hold = kStartHold);
  void StartFennickCom(std::chrono::milliseconds hold = kStartHold);
  // Takes what a start that is over made (waiting for it up to `wait`);
  // true when one was taken.
  bool TakeKdrComStart(std::chrono::milliseconds wait = {});
  bool TakeFennickComStart(std::chrono::milliseconds wait = {});
  // A request that needs the link: a start under way is waited for, bounded.
  void AwaitKdrComStart(TKdrComObjects& objects);
  void AwaitFennickComStart(TFennickComObjects& objects);
  // Whatever starts are over are taken; a link whose start made nothing,
  // for a reason that may pass, is begun again after its pause (timer).
  void TakeOrRetryStarts();
  // The folders the settings name, taken again at each load of them.
  void ListSettingsFolders();
  // Whether KdrCom or FennickCom has ended (its objects' connection closed).
  bool LinkServerGone() const;
  // Whether the link server, having run or being the store's processor, was
  // not started (an object of it missing): the next request tries, never a
  // tick, so a program that cannot start costs a line a request, not a line
  // a second. One that could not be created at the start (its own start
  // held by a silent key service past the wait) is created at the next
  // request, never left out until the server is started again.
  // A start under way is no missing program: it is waited for, not begun again.
  bool KdrComMissing() const {
    return !kdrComStarting_.UnderWay() && (kdrComRan_ || (kdrComAwaited_ && KdrComWanted())) &&
           (!retail_ || !kdrGeneral_);
  }
  bool FennickComMissing() const {
    return !fennickComStarting_.UnderWay() && (fennickComRan_ || (fennickComAwaited_ && FennickComWanted())) &&
           (!storeValue_ || !fennickGeneral_);
  }
  bool KdrComWanted() const;
  bool FennickComWanted() const;
  // The link server found ended is started again as ReviveEndedServers does
  // it; true when it had ended.
  bool ReviveKdrCom();
  bool ReviveFennickCom();
  // How a call that never reached its ended link program gets the link
  // server started again (link_restart.h).
  TLinkRestarter Restarter();
  // At the stop: the calls whose rows are not in yet, settled as far as a
  // moment allows; the rest wait on disk for the next start.
  void SettleAtStop();

  TComObjectCreators creators_;
  std::vector<std::unique_ptr<TConcordTransactions>> stores_;
  std::unique_ptr<TConcordINI> concordSettings_;
  std::unique_ptr<TVSKKDRini> merchantSettings_;
  std::unique_ptr<TMonitorSetup> serverSettings_;
  std::shared_ptr<IRetail> retail_;
  std::shared_ptr<kdrcom::IGeneral> kdrGeneral_;
  std::shared_ptr<IStoreValue> storeValue_;
  std::shared_ptr<fennickcom::IGeneral> fennickGeneral_;
  // The folders the settings name: always polled, and polled while they exist.
  std::vector<std::string> fixedFolders_;
  std::vector<std::string> merchantFolders_;
  std::vector<bool> merchantFolderFound_;
  TMappedFolders mappedFolders_;  // asked every tick, resolved once
  TFolderRound merchantRound_;
  TFolderList folderList_;
  // KdrCom's object as the runner's thread takes it (a local server's
  // connection serves several threads, one call at a time).
  mutable std::mutex runnerRetailLock_;
  std::shared_ptr<IRetail> runnerRetail_;
  std::unique_ptr<TDueReversalRunner> runner_;
  TLeftServerCalls leftCalls_;
  // The restarter this manager's replaced on its thread, put back at its end.
  TLinkRestarter replacedRestarter_;
  // The ticks FinishLeftCalls still waits for a link server seen to end
  // during a call to count as ended, and whether the last tick saw it so.
  static constexpr int kLinkEndWait = 10;
  int linkEndedTicks_ = 0;
  bool linkSeenGone_ = false;
  // The link server ran in this server's life: a start of it that failed
  // since (the ended one still letting go of its line) is tried again before
  // the next request, never left to the server's restart.
  bool kdrComRan_ = false;
  bool fennickComRan_ = false;
  // Its objects could not be made at the last try, for a reason that may pass.
  bool kdrComAwaited_ = false;
  bool fennickComAwaited_ = false;
  // Each link server's start under way, and what it made.
  TLinkStarting<TKdrComObjects> kdrComStarting_;
  TLinkStarting<TFennickComObjects> fennickComStarting_;
  // What this manager's replaced on its thread, put back at its end.
  TLinkRestarter replacedStartWait_;
  // The ticks a link server has been seen gone between calls, with no
  // request to start it again: it is started after a few, for the
  // reversals due that go through it.
  static constexpr int kIdleGoneWait = 5;
  int idleGoneTicks_ = 0;
  // Settings files written by this process when FinishLeftCalls last looked.
  std::uint64_t settingsWrites_ = 0;
};

}  // namespace quorlen
