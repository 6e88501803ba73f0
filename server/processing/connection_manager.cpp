#include "server/processing/connection_manager.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "common/com/com_marshal.h"
#include "common/settings/concord_ini.h"
#include "common/store/late_answer_notices.h"
#include "common/store/link_row_writers.h"
#include "common/store/qv_database.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/ini_file_cache.h"
#include "platform/local_server/last_error.h"
#include "platform/system_root.h"
#include "server/processing/processor_numbers.h"
#include "server/processors/base/due_reversals.h"
#include "server/processors/base/link_restart.h"
#include "server/processors/base/lost_link_calls.h"
#include "server/processors/base/processor_link_factory.h"

namespace quorlen {

namespace {

constexpr const char* kDefaultFolder = "<Default>";
constexpr const char* kLocalFolder = "LocalTran";
constexpr const char* kMerchantOpen = "<MERCHANTID>";
constexpr const char* kMerchantClose = "</MERCHANTID>";

bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) <
           std::toupper(static_cast<unsigned char>(y));
  });
}

// Request files carry this machine's paths, the settings the system's own
// ("C:\SHOP1\"): both are compared as this machine sees them, without letter
// case and without trailing separators.
std::string FolderKey(const std::string& folder) {
  std::string key = folder.empty() ? folder : MapPath(folder);
  while (!key.empty() && (key.back() == '/' || key.back() == '\\')) key.pop_back();
  return UpperCase(key);
}

std::string FolderOfFile(const std::string& path) {
  const auto separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// The store an IP request names: the XML's MERCHANTID element, or a fixed
// record's merchant id in columns 5-36 (its debit, check and batch codes
// carry one; a card code's columns there are blank), trimmed.
std::string MerchantOfRequest(const std::string& text, const std::string& name) {
  if (name.size() >= 4 && UpperCase(name.substr(name.size() - 4)) == ".INP") {
    return text.size() > 4 ? UpperCase(Trim(text.substr(4, 32))) : std::string();
  }
  const std::string upper = UpperCase(text);
  const auto open = upper.find(kMerchantOpen);
  const auto close = upper.find(kMerchantClose);
  if (open == std::string::npos || close == std::string::npos) return {};
  const auto start = open + std::char_traits<char>::length(kMerchantOpen);
  return close > start ? upper.substr(start, close - start) : std::string();
}

// Sorted, and of entries equal but for letter case only the first added is
// kept: sorted once at the end, not by an insert in the middle for each of a
// thousand merchants' folders.
void SortFolders(std::vector<std::string>& folders) {
  std::stable_sort(folders.begin(), folders.end(), LessNoCase);
  const auto same = [](const std::string& a, const std::string& b) { return !LessNoCase(a, b) && !LessNoCase(b, a); };
  folders.erase(std::unique(folders.begin(), folders.end(), same), folders.end());
}

// What came of the create (S_OK where there is nothing to create).
template <typename Object>
HRESULT Create(const char* classId, const std::function<HRESULT(std::shared_ptr<Object>&)>& create,
               std::shared_ptr<Object>& object) {
  object.reset();
  if (!create) return S_OK;
  HRESULT hr = create(object);
  // A class offered only by a local server refuses the request for any kind
  // of server once; the second request asks for a local one.
  if (hr == local_server_error::InvalidArgument) hr = create(object);
  if (Failed(hr) || !object) {
    object.reset();
    std::string text;
    if (!TakeLastCallError(text)) text = LocalServerErrorText(hr);
    TransactLog(true, 0,
                std::string("ERROR: TConnectionManager- ") + classId + " not created (" +
                    FormatHResult(hr) + (text.empty() ? "" : " " + text) + ")");
  }
  return hr;
}

// Whether a link server whose objects could not be made may be there at
// the next try: a class the layer does not know is not.
bool MayBeMadeLater(HRESULT first, HRESULT second) {
  return first != local_server_error::ClassNotRegistered && second != local_server_error::ClassNotRegistered;
}

// What the trace says of a link server started again: one that never ran
// here recovers what it left itself, as it starts.
bool SayRevived(const char* program, bool ran) {
  TransactLog(true, 0, std::string("ERROR: TConnectionManager- ") + program +
                           (ran ? " has ended; it is started again"
                                : " was not created when the server started; it is created again"));
  return ran;
}

// A failure of these calls is not looked at; a missing object is traced.
template <typename General>
void CallGeneral(const char* operation, const char* classId, General* general,
                 HRESULT (General::*method)()) {
  if (general == nullptr) {
    TransactLog(true, 0, std::string("ERROR: ") + operation + "- " + classId + " not available");
    return;
  }
  (void)(general->*method)();
}

}  // namespace

TComObjectCreators LocalServerObjectCreators() {
  TComObjectCreators creators;
  creators.CreateRetail = [](std::shared_ptr<IRetail>& object) {
    return CreateRetailObject(kKdrComRetailClass, object);
  };
  creators.CreateKdrGeneral = [](std::shared_ptr<kdrcom::IGeneral>& object) {
    return kdrcom::CreateGeneralObject(kdrcom::kGeneralClass, object);
  };
  creators.CreateStoreValue = [](std::shared_ptr<IStoreValue>& object) {
    return CreateStoreValueObject(kFennickComStoreValueClass, object);
  };
  creators.CreateFennickGeneral = [](std::shared_ptr<fennickcom::IGeneral>& object) {
    return fennickcom::CreateGeneralObject(fennickcom::kGeneralClass, object);
  };
  return creators;
}

TConnectionManager::TConnectionManager(const TComObjectCreators& creators)
    : creators_(creators),
      concordSettings_(std::make_unique<TConcordINI>()),
      merchantSettings_(std::make_unique<TVSKKDRini>(false)),
      serverSettings_(std::make_unique<TMonitorSetup>()),
      settingsWrites_(IniFileWrites()) {
  // Each program starts on a thread of its own: the server's start waits
  // a moment for each, then goes on without it.
  StartKdrCom();
  StartFennickCom();
  Reload();
  // The late answers' notices are left in the transaction database: the
  // watch looks once it changed.
  std::string noticesFile;
  try {
    noticesFile = TQVDatabase::GetDatabasePath();
  } catch (const std::exception&) {
    // Looked for every second, as where no change can be told.
  }
  runner_ = std::make_unique<TDueReversalRunner>(
      [this](const std::atomic<bool>& stopping) { return ReverseDueCalls(stopping); }, TDueReversalTiming{},
      [] { return NextDueReversalTry(); }, [] { return LateAnswerNoticesMayWait(); }, noticesFile);
  // A call's own reversal left due: the runner learns when it may go again.
  SetReversalLeftDueListener([this] { SendDueReversals(); });
  // A host that answers a request cuts its link's pause short: the runner
  // comes back for what waits then.
  SetLinkAnsweredListener([this] { LinkAnswered(); });
  // The request loop's calls that find a link program ended before them.
  replacedRestarter_ = SetLinkRestarter(Restarter());
  // Its requests that find a link program still starting.
  TLinkRestarter startWait;
  startWait.KdrCom = [this](TKdrComObjects& objects) { AwaitKdrComStart(objects); };
  startWait.FennickCom = [this](TFennickComObjects& objects) { AwaitFennickComStart(objects); };
  replacedStartWait_ = SetLinkStartWait(std::move(startWait));
}

namespace {

// What a start does on its thread: the program's two objects made, and its
// line opened when it is the store's processor.
template <typename Objects, typename Main, typename General>
std::function<void()> StartOfLink(const std::shared_ptr<TLinkMade<Objects>>& made,
                                  std::shared_ptr<Main> Objects::*main, const char* mainClass,
                                  std::function<HRESULT(std::shared_ptr<Main>&)> createMain,
                                  const char* generalClass,
                                  std::function<HRESULT(std::shared_ptr<General>&)> createGeneral, bool processor) {
  return [=] {
    made->first = Create(mainClass, createMain, made->objects.*main);
    made->second = Create(generalClass, createGeneral, made->objects.general);
    if (processor) CallGeneral("StartServer", generalClass, made->objects.general.get(), &General::StartServer);
  };
}

// Begins a link program's start unless one is under way.
template <typename Objects>
bool BeginStart(TLinkStarting<Objects>& starting, TLinkServer link,
                const std::function<std::function<void()>(const std::shared_ptr<TLinkMade<Objects>>&)>& body) {
  if (starting.UnderWay()) return false;
  starting.made = std::make_shared<TLinkMade<Objects>>();
  starting.start = std::make_unique<TLinkStart>(link, body(starting.made));
  return true;
}

// Whether a start that made nothing may make the objects at a later try:
// one given up at its bound may, and so may one that failed for a reason
// that may pass.
template <typename Objects>
bool AwaitedAfter(const TLinkMade<Objects>& made, TLinkStarting<Objects>& starting) {
  const bool awaited = made.givenUp || MayBeMadeLater(made.first, made.second);
  if (awaited) starting.nextTry = std::chrono::steady_clock::now() + TConnectionManager::kStartRetryPause;
  return awaited;
}

}  // namespace

void TConnectionManager::StartKdrCom(std::chrono::milliseconds hold) {
  const bool processor = merchantSettings_->CreditCardProcessor == kFirstProcessor;
  const bool begun = BeginStart<TKdrComObjects>(kdrComStarting_, TLinkServer::KdrCom, [&](const auto& made) {
    return StartOfLink<TKdrComObjects, IRetail, kdrcom::IGeneral>(made, &TKdrComObjects::retail, kKdrComRetailClass,
                                                                creators_.CreateRetail, kdrcom::kGeneralClass,
                                                                creators_.CreateKdrGeneral, processor);
  });
  // The ended program's objects are of no use from now on.
  if (begun) {
    retail_.reset();
    kdrGeneral_.reset();
  }
  (void)TakeKdrComStart(hold);
}

void TConnectionManager::StartFennickCom(std::chrono::milliseconds hold) {
  const bool processor = merchantSettings_->GiftCardProcessor == kFennick;
  const bool begun = BeginStart<TFennickComObjects>(fennickComStarting_, TLinkServer::FennickCom, [&](const auto& made) {
    return StartOfLink<TFennickComObjects, IStoreValue, fennickcom::IGeneral>(
        made, &TFennickComObjects::storeValue, kFennickComStoreValueClass, creators_.CreateStoreValue,
        fennickcom::kGeneralClass, creators_.CreateFennickGeneral, processor);
  });
  if (begun) {
    storeValue_.reset();
    fennickGeneral_.reset();
  }
  (void)TakeFennickComStart(hold);
}

bool TConnectionManager::TakeKdrComStart(std::chrono::milliseconds wait) {
  TLinkMade<TKdrComObjects> made;
  if (!kdrComStarting_.Take(wait, made)) return false;
  retail_ = made.objects.retail;
  kdrGeneral_ = made.objects.general;
  if (retail_ && kdrGeneral_) kdrComRan_ = true;
  kdrComAwaited_ = !(retail_ && kdrGeneral_) && AwaitedAfter(made, kdrComStarting_);
  // Sales an earlier KdrCom left of unknown outcome are taken back beside
  // the request loop once the link is up (its journal was resolved before
  // its first call).
  std::lock_guard lock(runnerRetailLock_);
  runnerRetail_ = retail_;
  return true;
}

bool TConnectionManager::TakeFennickComStart(std::chrono::milliseconds wait) {
  TLinkMade<TFennickComObjects> made;
  if (!fennickComStarting_.Take(wait, made)) return false;
  storeValue_ = made.objects.storeValue;
  fennickGeneral_ = made.objects.general;
  if (storeValue_ && fennickGeneral_) fennickComRan_ = true;
  fennickComAwaited_ = !(storeValue_ && fennickGeneral_) && AwaitedAfter(made, fennickComStarting_);
  return true;
}

void TConnectionManager::AwaitKdrComStart(TKdrComObjects& objects) {
  (void)TakeKdrComStart(kRequestStartWait);
  objects = {retail_, kdrGeneral_};
}

void TConnectionManager::AwaitFennickComStart(TFennickComObjects& objects) {
  (void)TakeFennickComStart(kRequestStartWait);
  objects = {storeValue_, fennickGeneral_};
}

void TConnectionManager::TakeOrRetryStarts() {
  // A first processor's link up at last: the reversals due need not wait
  // for the runner's next look.
  if (TakeKdrComStart() && retail_) SendDueReversals();
  (void)TakeFennickComStart();
  // Created as soon as the program can be (its key service answers again),
  // not only when a request comes; begun, never waited for, here.
  // One that ran and ended is the revive's (its recovery first).
  const auto now = std::chrono::steady_clock::now();
  if (!kdrComRan_ && kdrComAwaited_ && KdrComMissing() && now >= kdrComStarting_.nextTry) {
    (void)SayRevived("KdrCom", false);
    StartKdrCom(std::chrono::milliseconds(0));
  }
  if (!fennickComRan_ && fennickComAwaited_ && FennickComMissing() && now >= fennickComStarting_.nextTry) {
    (void)SayRevived("FennickCom", false);
    StartFennickCom(std::chrono::milliseconds(0));
  }
}

TConnectionManager::~TConnectionManager() {
  SetLinkStartWait(std::move(replacedStartWait_));
  // A start that is over is taken (its line is dropped below); one still
  // under way gives its create up now.
  (void)TakeKdrComStart();
  (void)TakeFennickComStart();
  kdrComStarting_ = {};
  fennickComStarting_ = {};
  SetLinkRestarter(std::move(replacedRestarter_));
  SetReversalLeftDueListener({});
  SetLinkAnsweredListener({});
  runner_.reset();
  SettleAtStop();
  stores_.clear();
  concordSettings_.reset();
  const int creditProcessor = merchantSettings_->CreditCardProcessor;
  const int giftProcessor = merchantSettings_->GiftCardProcessor;
  merchantSettings_.reset();
  serverSettings_.reset();
  if (creditProcessor == kFirstProcessor) {
    CallGeneral("DropLine", kdrcom::kGeneralClass, kdrGeneral_.get(), &kdrcom::IGeneral::DropLine);
  }
  kdrGeneral_.reset();
  retail_.reset();
  if (giftProcessor == kFennick) {
    CallGeneral("DropLine", fennickcom::kGeneralClass, fennickGeneral_.get(),
                &fennickcom::IGeneral::DropLine);
  }
  fennickGeneral_.reset();
  storeValue_.reset();
}

namespace {

// The rows an ended link server left in its spool go in now, each once, and
// then the calls it left in its journal are stored as unknown outcomes
// (unless their rows are in); a busy database leaves both for the new
// server's start. The calls the server saw it end in whose entries could not
// be read are then kept from the server's own copies (lost_link_calls.h).
void RecoverAfter(TLinkServer link) {
  TCallJournal journal = LinkServerJournal(link, EventSourceServer);
  try {
    TQVDatabase database;
    TQVRowSpool spool = LinkServerSpool(link);
    if (spool.FlushNow(database)) (void)journal.Resolve(database, spool, "TConnectionManager");
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: TConnectionManager- ") + e.what());
  }
  (void)SettleLostLinkCalls(link, journal);
}

// Lost calls whose entries the link server started again resolves itself.
int SettleLeftLostCalls(TLinkServer link) {
  if (!HasLostLinkCalls(link)) return 0;
  TCallJournal journal = LinkServerJournal(link, EventSourceServer);
  return SettleLostLinkCalls(link, journal);
}

}  // namespace

bool TConnectionManager::KdrComWanted() const {
  return merchantSettings_ && merchantSettings_->CreditCardProcessor == kFirstProcessor;
}

bool TConnectionManager::FennickComWanted() const {
  return merchantSettings_ && merchantSettings_->GiftCardProcessor == kFennick;
}

bool TConnectionManager::ReviveKdrCom() {
  if (!ComServerGone(retail_) && !ComServerGone(kdrGeneral_) && !KdrComMissing()) return false;
  const bool ran = SayRevived("KdrCom", kdrComRan_);
  // No reversal pass takes the ended server's object from now on.
  {
    std::lock_guard lock(runnerRetailLock_);
    runnerRetail_.reset();
  }
  if (ran) RecoverAfter(TLinkServer::KdrCom);
  StartKdrCom();
  return true;
}

bool TConnectionManager::ReviveFennickCom() {
  if (!ComServerGone(storeValue_) && !ComServerGone(fennickGeneral_) && !FennickComMissing()) return false;
  if (SayRevived("FennickCom", fennickComRan_)) RecoverAfter(TLinkServer::FennickCom);
  StartFennickCom();
  return true;
}

void TConnectionManager::ReviveEndedServers() {
  (void)ReviveKdrCom();
  (void)ReviveFennickCom();
  (void)SettleLeftLostCalls(TLinkServer::KdrCom);
  (void)SettleLeftLostCalls(TLinkServer::FennickCom);
  SendDueReversals();
}

TLinkRestarter TConnectionManager::Restarter() {
  // A call of a request found its link program ended before the call reached
  // it: the program is started again as before a request (what the ended one
  // left recovered first), unless that was done since its objects were
  // taken, and the call gets the objects held now.
  const auto revived = [this](TLinkServer link, bool started) {
    if (!started) return;
    (void)SettleLeftLostCalls(link);
    SendDueReversals();
  };
  TLinkRestarter restarter;
  restarter.KdrCom = [this, revived](TKdrComObjects& objects) {
    revived(TLinkServer::KdrCom, ReviveKdrCom());
    // A start that outlasts the revive's moment is waited for as by a request.
    (void)TakeKdrComStart(kRequestStartWait);
    if (!ComServerGone(retail_) && !ComServerGone(kdrGeneral_)) objects = {retail_, kdrGeneral_};
  };
  restarter.FennickCom = [this, revived](TFennickComObjects& objects) {
    revived(TLinkServer::FennickCom, ReviveFennickCom());
    (void)TakeFennickComStart(kRequestStartWait);
    if (!ComServerGone(storeValue_) && !ComServerGone(fennickGeneral_)) objects = {storeValue_, fennickGeneral_};
  };
  return restarter;
}

void TConnectionManager::ReviveBeforeRequest() {
  // A start that is over since the last look gives its objects now.
  (void)TakeKdrComStart();
  (void)TakeFennickComStart();
  if (LinkServerGone() || KdrComMissing() || FennickComMissing()) {
    ReviveEndedServers();
  } else {
    SendDueReversals();
  }
}

bool TConnectionManager::LinkServerGone() const {
  return ComServerGone(retail_) || ComServerGone(kdrGeneral_) || ComServerGone(storeValue_) ||
         ComServerGone(fennickGeneral_);
}

void TConnectionManager::FinishLeftCalls() {
  TakeOrRetryStarts();
  if (TakeLinkEndedDuringCall()) linkEndedTicks_ = kLinkEndWait;
  if (linkEndedTicks_ > 0) {
    // A link server seen to end during a call counts as ended once its
    // connection closes (its threads may take a moment), and is started
    // again a tick later, its line let go: until then its calls' copies
    // wait, so that its recovery comes first and no reversal is tried
    // through the object of a link server that is gone.
    const bool gone = LinkServerGone();
    const bool seenBefore = std::exchange(linkSeenGone_, gone);
    if ((gone && seenBefore) || --linkEndedTicks_ == 0) {
      linkEndedTicks_ = 0;
      linkSeenGone_ = false;
      ReviveEndedServers();
    }
  } else if (HasLostLinkCalls(TLinkServer::KdrCom) || HasLostLinkCalls(TLinkServer::FennickCom)) {
    // Copies that wait (their entries still whole, or of an earlier run):
    // a link server found ended is started again; otherwise they are
    // settled, and the reversals due nudged only when a row went in.
    if (LinkServerGone()) {
      ReviveEndedServers();
    } else if (SettleLeftLostCalls(TLinkServer::KdrCom) + SettleLeftLostCalls(TLinkServer::FennickCom) > 0) {
      SendDueReversals();
    }
  } else if (!LinkServerGone()) {
    idleGoneTicks_ = 0;
  } else if (++idleGoneTicks_ >= kIdleGoneWait) {
    // A link server that ended between calls (killed, or crashed when idle)
    // would otherwise wait for the next request: a reversal due meanwhile
    // would be tried through its dead object and never reach the host.
    idleGoneTicks_ = 0;
    ReviveEndedServers();
  }
  if (leftCalls_.Retry()) SendDueReversals();
  // A link server stored on its own the row a reversal due waited for.
  if (AwaitedRowCameIn()) SendDueReversals();
  // A link switched back to IP may take back what waited on its modem back-up.
  if (const std::uint64_t writes = IniFileWrites(); writes != settingsWrites_) {
    settingsWrites_ = writes;
    SendDueReversals();
  }
}

// A stop with calls whose rows are not in yet: an ended link server's spool
// and journal are taken in now, as its restart would (each at most a moment
// for a busy database), and the server's copies settled; what is still
// unsettled stays on disk for the next start.
void TConnectionManager::SettleAtStop() {
  const auto settle = [](TLinkServer link, bool gone) {
    if (!HasLostLinkCalls(link)) return;
    if (gone) {
      RecoverAfter(link);
    } else {
      (void)SettleLeftLostCalls(link);
    }
  };
  settle(TLinkServer::KdrCom, ComServerGone(retail_) || ComServerGone(kdrGeneral_));
  settle(TLinkServer::FennickCom, ComServerGone(storeValue_) || ComServerGone(fennickGeneral_));
  (void)leftCalls_.Retry();
}

void TConnectionManager::SendDueReversals() {
  if (runner_) runner_->Nudge();
}

void TConnectionManager::StopReversals() {
  // As at the end: nothing nudges the runner while it winds down.
  SetReversalLeftDueListener({});
  SetLinkAnsweredListener({});
  runner_.reset();
}

void TConnectionManager::LinkAnswered() {
  if (runner_) runner_->LinkAnswered();
}

void TConnectionManager::Reload() {
  concordSettings_->Load();
  merchantSettings_->Load();
  serverSettings_->Load();
  stores_.clear();
  for (int i = 0; i < concordSettings_->StoreCount; ++i) stores_.push_back(MakeConcordStore(*concordSettings_, i));
  ListSettingsFolders();
}

TConcordTransactions* TConnectionManager::GetConcordTransactions(const TRequest& request) const {
  if (merchantSettings_->CreditCardProcessor != kConcordEFSNet) return nullptr;
  if (stores_.size() == 1) return stores_.front().get();
  if (request.GetKind() == TRequest::kFileRequest) {
    const std::string folder = FolderKey(FolderOfFile(request.GetFileName()));
    for (const auto& store : stores_) {
      if (FolderKey(store->TransactionFolder) == folder) return store.get();
    }
    return nullptr;
  }
  if (request.GetKind() == TRequest::kIPRequest) {
    const std::string merchant = MerchantOfRequest(request.GetRequestText(), request.GetFileName());
    for (const auto& store : stores_) {
      if (UpperCase(store->StoreID) == merchant) return store.get();
    }
  }
  return nullptr;
}

void TConnectionManager::ListSettingsFolders() {
  fixedFolders_.clear();
  merchantFolders_.clear();
  folderList_.reset();
  const int processor = merchantSettings_->CreditCardProcessor;
  if (processor == kFirstProcessor || processor == kConcordEFSNet) {
    fixedFolders_ = {serverSettings_->TransactionDir, JoinPath(InstallDir(), kLocalFolder)};
    const int count = processor == kFirstProcessor ? merchantSettings_->MerchantCount : concordSettings_->StoreCount;
    for (int i = 0; i < count; ++i) {
      std::string folder = processor == kFirstProcessor ? merchantSettings_->GetTransactionFolder(i)
                                                        : concordSettings_->GetTransactionFolder(i);
      if (folder != kDefaultFolder && !folder.empty()) merchantFolders_.push_back(std::move(folder));
    }
  }
  merchantFolderFound_.assign(merchantFolders_.size(), false);
  merchantRound_.Reset(merchantFolders_.size());
}

TFolderList TConnectionManager::GetTransactionFolders() {
  bool changed = folderList_ == nullptr;
  for (const std::size_t i : merchantRound_.Begin()) {
    TMappedFolders::TLook look;
    const std::string path = mappedFolders_.Existing(merchantFolders_[i], &look);
    merchantRound_.Looked(i, path, look.watched);
    const bool found = !path.empty();
    if (found != merchantFolderFound_[i]) {
      merchantFolderFound_[i] = found;
      changed = true;
    }
  }
  if (!changed) return folderList_;
  std::vector<std::string> folders = fixedFolders_;
  for (std::size_t i = 0; i < merchantFolders_.size(); ++i) {
    if (merchantFolderFound_[i]) folders.push_back(merchantFolders_[i]);
  }
  SortFolders(folders);
  folderList_ = MakeFolderList(std::move(folders));
  return folderList_;
}

}  // namespace quorlen
