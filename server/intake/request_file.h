#pragma once
// The base of every request format. A format object serves exactly one
// request: it takes the request into its hold state, hands out its
// transactions one by one, collects one answer per answered transaction and
// finishes the request by writing the answer (a file request) or sending it
// back (an IP request).
#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fd_io.h"
#include "server/core/qv_tran.h"
#include "server/intake/commit_group.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/request.h"

namespace quorlen {

// The line end of every request and answer file.
inline constexpr char kCRLF[] = "\r\n";

// The answer of a file request is written under this name first.
inline constexpr char kTemporaryAnswerExtension[] = ".qvh";

// How one format names the files of its file protocol and what its trace
// calls them: a request file is renamed to its hold name while it is worked
// on, the answer is written under a temporary name and renamed to the answer
// name at the end. The texts are those the trace of each format has always
// shown, including where a step is traced under another spelling.
struct TRequestFileProtocol {
  const char* requestExtension;      // ".req", as the format spells it
  const char* holdExtension;         // ".hld"
  const char* answerExtension;       // ".ans"
  const char* renameToHoldStep;      // step traced when the rename to hold raises
  const char* loadingTrace;          // "Loading Req file " (the hold path follows)
  const char* creatingTrace;         // "Creating Ans file " (the answer path follows)
  const char* deletingTrace;         // "Deleting Hld file " (the hold path follows)
  const char* tracedHoldExtension;   // the hold extension as the deleting trace spells it
  const char* deleteHoldStep;        // step traced when deleting the hold file raises
  const char* renameToAnswerStep;    // step named when the answer cannot be renamed into place
  const char* renameToAnswerErrorStep;  // step traced when that rename raises
};

class TRequestFile;

// A replay's request line that its ".err" file could not take, and its key
// (HeldLineKey; empty for a request that no file holds).
struct TUnkeptLine {
  std::string line;
  std::string key;
};

// Which held request file a line belongs to, for the request line its calls
// carry (call_journal.h): the file (device and inode) and the moment the
// server secured it (its change time, which only the server's own writes and
// renames move), in letters only. Then the line's place: HeldLineKey.
std::string HeldFileKey(const struct stat& hold);
std::string HeldLineKey(const std::string& fileKey, int index);

// A request that the server held when it stopped, as it left it: the request
// file as its client named it, the partial answer file (empty when there is
// none), how many of its transactions were answered and how many it has.
// When every transaction was answered, `answer` holds the whole answer file
// built again from the answers given, to be put in place under `answerPath`.
struct THeldRequest {
  std::string requestPath;
  std::string journalPath;
  int answered = 0;
  int total = 0;
  std::string holdPath;
  std::string answerPath;
  std::string answer;
  const TRequestFileProtocol* protocol = nullptr;
  TFileIdentity holdIdentity;
  char holdFill = '\0';
  // What the answers of the lines the stop left unanswered are rebuilt
  // with: the format holding the request (read by CountRequestTransactions),
  // the answers given so far (the journal's bytes) and the hold's key.
  std::shared_ptr<TRequestFile> format;
  std::string journal;
  std::string fileKey;
  // Whether the server wrote what it left: the hold holds the request
  // encrypted under the installation's key (or nothing to keep secret), and
  // the journal, when there is one, is the server's user's own file.
  bool holdEncrypted = false;
  bool journalOwn = true;
  // When its client wrote the request (nanoseconds of the clock files are
  // stamped with): the modification time of the journal the server made at
  // its taking while no answer is in it, else the hold's own (the moment
  // the server secured it, or the request's writing when it never did). A
  // request put back keeps it, for the restart window and the queue's order.
  std::int64_t writtenAt = 0;
  // The stop came while the whole answer was being put in place: it stands
  // under its ready name (ReadyAnswerPath), `answer` is what it holds, and
  // the hold (when it is still there) is to go as a finished request's does.
  // `readyPath` names it; `readyOwn` says whether it is the server's user's file.
  bool answerReady = false;
  std::string readyPath;
  bool readyOwn = false;
  // A replay's lines from the first that neither its ".err" file nor the
  // offline file could take (a full disk): they are left unanswered, the
  // request held with the answers before them, for a start or a replay
  // that has room (0: none).
  int unplacedLines = 0;
};

// The name under which a file request's whole answer waits while the hold
// file goes: hidden beside the answer (no pass of the request loop takes it)
// and naming it, so that a stop between the two steps leaves the answer for
// the next start to put in place. ".qvh" as the temporary answer.
std::string ReadyAnswerPath(const std::string& answerPath);
// The answer a ready name stands for; empty when the path is no such name.
std::string AnswerOfReadyPath(const std::string& readyPath);

class TRequestFile {
 public:
  // The most bytes of one request line. An IP request is at most 64 KiB,
  // so a longer line is no transaction of any
  // format: it is not read, and none of its values is copied into the record,
  // the trace, the audit or the answer (what a request holds in memory stays
  // near the size of its file, whatever one field of it holds).
  static constexpr std::size_t kLargestRequestLine = std::size_t{64} << 10;

  TRequestFile() = default;
  virtual ~TRequestFile();
  TRequestFile(const TRequestFile&) = delete;
  TRequestFile& operator=(const TRequestFile&) = delete;

  // The calling order every format relies on: Load once; then for each index
  // below Count, GetTran and, only when it gave true, the processing and
  // AddTransactionResultToAnswerFile; then Finish once.
  virtual bool Load(TRequest& request);
  virtual void AddTransactionResultToAnswerFile(TQVTran& tran);
  virtual bool Finish(TRequest& request);
  virtual int Count();
  virtual bool GetTran(int index, TQVTran& tran);
  // The type text of transaction `index` as the request carries it.
  virtual std::string DebugTestTransaction(int index);
  // Why no line after the one answered last may go to a host (a replay's
  // line that could not be kept where it waits to be sent again); nullptr
  // while they may.
  virtual const char* StopBeforeNextLine() const { return nullptr; }
  // The request lines a replay could not keep in its ".err" file (plain, in
  // memory only) with their keys, taken once.
  virtual std::vector<TUnkeptLine> TakeUnkeptLines() { return {}; }

  // What a request of this format left when the server stopped while it was
  // answered. The file names of the format; none for the base.
  virtual const TRequestFileProtocol* Protocol() const { return nullptr; }
  // The character written over every byte of a hold file that may still
  // hold the request in clear before it is deleted.
  virtual char HoldFileFill() const { return '\0'; }
  // The number of transactions of a request text.
  virtual int CountRequestTransactions(const std::string& requestText);
  // The number of transactions answered in a partial answer file.
  virtual int CountJournalAnswers(const std::string& journal);
  // The whole answer file, built again from the answers a request of this
  // format had been given when the server stopped, once every transaction
  // was answered (the request read by CountRequestTransactions first). Empty
  // when the journal cannot stand for the whole answer: cut short, or
  // holding answers whose ends cannot be told apart. Here the journal itself,
  // when it ends at the end of a line.
  virtual std::string AnswerFromJournal(const std::string& journal);

  // The answer entry of transaction `index` of the request last read by
  // CountRequestTransactions, a file request of `requestPath`, as its answer
  // file holds it once `outcome` has set the record's result, into `entry`
  // (empty for a kind the format's answer gives no entry of its own, as a
  // fixed record's batch request). False when the line cannot be read.
  // `lineKey`: the line's key (HeldLineKey), which keeps what its answer
  // keeps once however often it is answered (AnswersLine).
  bool AnswerEntryOf(const std::string& requestPath, int index, const std::function<void(TQVTran&)>& outcome,
                     std::string& entry, const std::string& lineKey = {});
  // The whole answer file of a request none of whose answers was given before
  // the stop, once AnswerEntryOf built every one of them: written as a
  // finished request writes its answer. It needs no journal to be read back,
  // so the kinds whose answers a journal cannot tell apart (a batch total's
  // or a report's lines) are answered too.
  std::string AnswerOfBuiltEntries() { return AnswerFileBytes(); }
  // The request line (call_journal.h) of transaction `index` of the file
  // request this object holds; empty for any other request.
  std::string RequestLineOf(int index) const;
  // The key of the line the next answer is for (empty for none known): what
  // an answer keeps beside it (a replayed line in its ".err" file) is kept
  // once for the line, whatever start answers it again.
  void AnswersLine(const std::string& lineKey) { answeringLine_ = lineKey; }
  // Whether the line the next answer is for stands in the offline file
  // already (put there before a stop cut its request): its answer adds it to
  // no other file.
  void AnswersLineInOfflineFile(bool inOfflineFile) { lineInOfflineFile_ = inOfflineFile; }
  // The answers withheld from the journal (WithholdAnswersFromJournal), put
  // in it now: their lines have their place.
  void JournalWithheldAnswers();

  // Puts the answer of a request held when the server stopped in place as a
  // finished request's answer is: written whole and synced under its ready
  // name (unless it stands there already), the hold file deleted (filled
  // first), the answer renamed into place, the journal deleted. False
  // (traced) when it could not be put in place. One its folder refuses now
  // waits whole for the loop's tries (PutWaitingAnswersInPlace): true.
  static bool PutHeldAnswerInPlace(const THeldRequest& held);

  // Puts in place the answers that could not be written when their requests
  // were answered (a full disk), or not put in place (a folder the server
  // could not write for a while): each is written whole, then its hold file
  // goes and the answer is renamed into place; one that still cannot be
  // waits for the next call. Called before each pass of the request loop.
  static void PutWaitingAnswersInPlace();

  int GetRequestKind() const { return requestKind_; }
  const std::string& GetClientAddress() const { return clientAddress_; }
  const std::string& GetBaseName() const { return baseName_; }
  // With its final separator.
  const std::string& GetFolder() const { return folder_; }

  // Folder = everything up to and including the last separator ('/' or '\');
  // base name = the file name part up to its last '.'. A file name without
  // '.' leaves the base name as it was.
  void SetFileName(const std::string& path);

  // The audit entry of one answered transaction: its type, its result text
  // and where the request came from (`location`: the client's address, or the
  // request's path without extension). Every answered transaction gets one,
  // processed or refused.
  static void AuditAnswer(const TQVTran& tran, const std::string& location);
  // The result text of that entry: for a card, check or debit type the
  // description, the masked account, the amount and (approved) the approval
  // code; for every other type the description alone.
  static std::string AuditResultText(const TQVTran& tran);

 protected:
  // The audit entry of a transaction this format answers itself, refused
  // without processing: nobody else answers it, so nobody else audits it.
  void AuditOwnAnswer(const TQVTran& tran) const;

  // The kind, client address and file name of the request this object serves.
  void TakeRequest(const TRequest& request);

  // Folder, base name and the given extension (".hld", ".qvh", ...), as a
  // path on this machine.
  std::string SiblingPath(const std::string& extension) const;
  // The siblings every file request names again and again, each joined once
  // (with the extension of the request's format) and kept until the
  // request's folder is looked up anew.
  enum TSibling { kHoldSibling, kAnswerSibling, kTemporarySibling, kSiblingCount };
  const std::string& Sibling(TSibling which, const char* extension) const;

  // The trace line of a step that raised.
  static void TraceError(const std::string& step, const std::exception& e);

  // What every format completes in a record it read: the record's link to
  // this request, whether it was keyed, the account without blanks and an
  // original approval code padded to six characters.
  void CompleteRequestLink(TQVTran& tran) const;
  // What the formats of typed fields (comma-separated lines and XML) complete
  // further: the ZIP code without '-', a PIN block sent together with its key
  // serial number split from it, empty amounts as "0.00" and the report
  // names in upper case.
  static void CompleteTypedFields(TQVTran& tran);

  // The steps of the file protocol that every file format shares.
  //
  // Renames the request file to its hold name, in place of a stale hold
  // file; false when that fails (why traced once for the file's name, unless
  // the request is gone: taken back, or taken by another).
  bool RenameRequestToHold(const TRequestFileProtocol& protocol);
  // The request and its folder looked up on disk again, after the rename to
  // hold found the request gone; true when either is spelled otherwise now.
  bool MapTakenRequestAgain();
  // Reads the whole hold file; false (traced) when there is none. Raises when
  // it cannot be read (a link or a FIFO is not). Then the hold file is made
  // to hold the request encrypted, written over its clear bytes, and the
  // temporary answer file is opened, into which each answer goes as soon as
  // it is given: a crash loses neither the request nor what was answered.
  bool ReadHoldFile(const TRequestFileProtocol& protocol, std::string& text);
  // Puts one transaction's answer into the temporary answer file at once
  // (file requests). Each format writes its entries so that
  // CountJournalAnswers can count them.
  void JournalAnswer(const std::string& entry);
  // From now on the answers go into the journal only once the lines they
  // answer have a place (JournalWithheldAnswers): a replay's line that could
  // not be kept is never said answered by a journal a kill leaves, so the
  // next start answers it again where there is room.
  void WithholdAnswersFromJournal() { withholding_ = true; }

  // Drops the blank request lines; a request without any line keeps one empty
  // line, so that it still gets its answer.
  void DropBlankRequestLines();
  // Whether the line at `index` is longer than kLargestRequestLine.
  bool IsOversizeLine(int index) const;
  // Raises EQuorlenError naming the line and its size, for a reader that
  // answers an unreadable line.
  [[noreturn]] void RefuseOversizeLine(int index) const;
  // A file request: the answer written under its temporary name, the hold
  // file deleted, the answer renamed into place (the last two once the
  // answer is synced: with the batch when the request loop commits one).
  // Otherwise the reply is sent.
  void FinishAnswer(TRequest& request, const TRequestFileProtocol& protocol);

  // What differs between the formats' answers.
  //
  // The bytes of the answer file; here every answer line followed by CR LF.
  virtual std::string AnswerFileBytes();
  // The reply to an IP request; here every answer line followed by CR LF,
  // then one more CR LF.
  virtual std::string IPReply();

  int requestKind_ = 0;
  std::string requestPath_;
  std::string baseName_;
  std::string folder_;
  std::string clientAddress_;
  std::vector<std::string> requestLines_;
  std::vector<std::string> answerLines_;

 private:
  // What an answer waits for before it can be put in place.
  enum class TWaitingFor { Nothing, Room, Folder };
  enum class TPlacing { Placed, Waits, Lost };

  // What putting a file request's answer in place needs once the answer is
  // written: kept apart from this object, which is gone by the time a
  // batch's answers are synced.
  struct TAnswerCommit {
    const TRequestFileProtocol* protocol = nullptr;
    std::string hold;
    std::string tracedHold;  // the hold file as the trace names it (empty: as `hold`)
    std::string temporary;
    std::string answer;
    std::string bytes;  // written again when the answer's sync failed
    TFileIdentity holdIdentity;
    // Whether the hold file holds no clear byte of the request any more (null: unknown).
    TCommitGroup::TSynced holdSecured;
    // Whether the answer was synced (null: it was written and synced at once, or not at all).
    TCommitGroup::TSynced answerSynced;
    // Whether the temporary file holds the whole answer (to be synced).
    bool written = false;
    // The hold file kept open until the answer is in place (the request's
    // own descriptor, or one opened again while the answer waits), so that
    // its identity cannot pass to another file meanwhile (null: none).
    TSharedFd holdOpen;
    char fill = '\0';
    // The hold file is gone (the answer waits under its ready name).
    bool holdGone = false;
    TWaitingFor waitingFor = TWaitingFor::Nothing;
  };

  // `writable`: whether the hold's descriptor is open for writing too.
  void SecureHoldFile(const std::string& hold, const std::string& text, bool writable);
  // The hold file replaced by a new one of the server's own holding `content`.
  void ReplaceByOwnHoldFile(const std::string& hold, const std::string& content);
  void OpenJournal();
  void CloseJournal();
  void CreateTempAnswerFile(TAnswerCommit& commit);
  // Puts the answer in place as a step of its group; one not written (it
  // waits for room, PutWaitingAnswersInPlace) or that its folder does not
  // take yet waits, one that is lost is dropped.
  static void CommitAnswer(TAnswerCommit commit);
  // Keeps the answer to be put in place once its folder takes it.
  static void WaitForFolder(TAnswerCommit commit);
  // Writes the answer whole and synced when it is not yet; false (traced)
  // when it cannot be (unless `traceFailure` is false: the same episode), with
  // no part of it left under the temporary name.
  static bool WriteWholeAnswer(const TAnswerCommit& commit, bool traceFailure = true);
  // The steps from the written answer to the answer in place, each done
  // once: the answer renamed to its ready name, the hold deleted, the answer
  // renamed into place. `commit` records how far it got; Waits when the
  // folder took no further step (the answer whole, to be tried again), Lost
  // when there is nothing left to put in place. `first`: the first try,
  // which traces each step that fails (a try again is the same episode).
  static TPlacing PutInPlace(TAnswerCommit& commit, bool first);
  // PutInPlace in its two parts, on either side of the answer's line in the
  // record of the answers placed: up to the hold deleted (false: Waits),
  // then the answer renamed into place.
  static bool ReadyToPlace(TAnswerCommit& commit, bool first);
  static TPlacing FinishPlacing(TAnswerCommit& commit, bool first);
  // The answers waiting, with `guard` holding their lock.
  static std::vector<TAnswerCommit>& WaitingAnswers(std::unique_lock<std::mutex>& guard);
  static void Wait(TAnswerCommit commit);
  static void EndWait(TAnswerCommit& commit);
  static void TraceWaitingToBePlaced(const TAnswerCommit& commit);
  // The trace of a temporary answer that is not there when it is put in place.
  static void TraceNotCreated(const TAnswerCommit& commit);
  // True once the hold file is no longer the request's: deleted, or another's now.
  static bool DeleteHoldFile(const TAnswerCommit& commit, bool trace);
  static bool RenameTempToAnswer(const TAnswerCommit& commit, bool trace);
  // Every answer line followed by CR LF.
  std::string AnswerLinesText() const;

  // The hold file as it was taken, kept open until its answer is in place.
  TFileIdentity holdIdentity_;
  // When its client wrote the request: the hold's modification time as taken.
  timespec requestWritten_{};
  TSharedFd hold_;
  // Which held file the request's lines belong to (HeldFileKey), once asked.
  mutable std::string holdKey_;
  // The request's folder as it exists on this machine, once looked up, and
  // the base name joined to it: every sibling is this and its extension.
  mutable std::string siblingStem_;
  mutable std::string siblings_[kSiblingCount];
  // The request file as the rename to hold named it (a path of this machine).
  std::string takenRequest_;
  TCommitGroup::TSynced holdSecured_;
  // The temporary answer file while answers are put into it, and what it holds.
  int journal_ = -1;
  std::string journaled_;
  // Answer entries are kept in journaled_ without a journal (AnswerEntryOf).
  bool collecting_ = false;
  bool withholding_ = false;
  std::string withheld_;

 protected:
  std::string answeringLine_;
  bool lineInOfflineFile_ = false;
};

}  // namespace quorlen
