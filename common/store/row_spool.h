#pragma once
// The spool of a program's host outcomes: the row of an answer the host gave
// is never lost to a locked database. When the row cannot be inserted at once
// it is written here first, one file per row (encrypted as the database's card
// fields are, fsynced, readable by the owner only), and the files are inserted
// in order before the program's next row and at its start.
//
// Each spooled row carries an identity of its own inside its encrypted text.
// The identity is stored with the row, in the same commit, and stays: a file
// that a crash left behind after its row went in, or one put back from a
// backup, copied or given another's content, is stored once and removed, never
// stored twice. A file that does not decrypt or read as a row is moved to a
// quarantine folder beside the spool, traced and audited with its name, and
// holds back no row after it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/system/sys_event_log.h"
#include "platform/event_log.h"

namespace quorlen {

// A spooled file that cannot be read now for want of the card-data key: it
// may be whole, and waits for the key; never taken as damaged.
class ESpoolWaitsForKey : public EQuorlenError {
 public:
  ESpoolWaitsForKey() : EQuorlenError("Cannot decrypt a spooled row: the card-data key cannot be had now") {}
};

// The folder of the spool below a program's data folder ("C:\TWL", ...).
std::string SpoolFolderOf(const std::string& dataFolder);
// The folder beside a spool where its damaged files are kept for a look.
std::string QuarantineFolderOf(const std::string& spoolFolder);
// A file's name in a folder, or its removal, survives a crash only once the
// folder itself is synced; false when it could not be.
bool SyncFolder(const std::string& folder);

class TQVRowSpool {
 public:
  // `eventSource` names the program in the audit entries of damaged and
  // repeated files.
  TQVRowSpool(std::string folder, const TQVRowWriter& writer, std::string eventSource = EventSourceServer);

  // One spooled row's file name and the identity inside it.
  struct TSpooled {
    std::string Name;
    std::string Identity;
  };
  // Writes one row as a file of its own, under a new identity or the one
  // given; raises EQuorlenError when it cannot.
  TSpooled Add(const TQVTransactionValues& row, const std::string& identity = {});
  // The spooled files, oldest first.
  std::vector<std::string> Files() const;
  bool Empty() const { return Files().empty(); }
  // The newest spooled file; empty when there is none. Its sequence number
  // (0 for none) only grows, whatever was flushed in between: a file with a
  // higher number was spooled later.
  std::string NewestFile() const;
  static uint64_t Sequence(const std::string& name);
  // The newest sequence number given in this folder, a row or an entry
  // written or only begun (the number is kept before its file is written):
  // unchanged across a call, the call wrote none.
  uint64_t LastSequence() const;
  // The row of one spooled file; false when the file is gone (inserted by a
  // flush meanwhile). Raises EQuorlenError when it cannot be read
  // (ESpoolWaitsForKey when only the key is wanting).
  bool Read(const std::string& name, TQVTransactionValues& row, std::string* identity = nullptr) const;
  // The same for one file of a pass over several: the cipher is looked at
  // once for the whole pass (`cipherWorks`, empty before its first file), so
  // a key service that does not answer is waited for once a pass.
  bool Read(const std::string& name, TQVTransactionValues& row, std::string* identity,
            std::optional<bool>& cipherWorks) const;
  // True while the file is spooled (not yet removed by a flush).
  bool Holds(const std::string& name) const;
  // Inserts the spooled rows in order, each once, removing each file after
  // its row is in. A file whose row is in already is removed (audited); a
  // damaged one is quarantined. Stops at the first row that cannot be
  // inserted (the database still busy) and raises with its reason; the rest
  // stay spooled. The number of rows inserted.
  int Flush(TQVDatabase& database);
  // Flush with a short wait (a second at most): a database locked longer
  // leaves the spool as it is. False when rows still wait.
  bool FlushNow(TQVDatabase& database);

  const std::string& Folder() const { return folder_; }

  // Moves a file that cannot be read (`why`) to the quarantine folder,
  // traced and audited with its name as a damaged `what` ("spooled row",
  // "journal entry"): true. False, with the file left, while the cipher
  // itself does not work (the file may be whole and wait for the key).
  // False, with the file left, too when the file reads whole now (the key
  // came since its reader failed): only a file whose own check fails is damaged.
  bool SetAsideDamaged(const std::string& name, const std::string& why, const std::string& what) const;
  // Whether the file is damaged: its own check fails, or it does not decrypt
  // while the cipher works. A file that waits for the key, or is gone, is not.
  bool Damaged(const std::string& name) const;

  // The plain text of a row in a file and back (exposed for tests): its
  // checksum line, then one line per field. A text without an identity
  // (written before rows carried one) gives an empty one; a text without a
  // checksum (written before rows carried one) is read as it stands; a text
  // whose checksum does not hold raises as a damaged one does.
  static std::string Serialize(const TQVTransactionValues& row, const std::string& identity = {});
  static TQVTransactionValues Deserialize(const std::string& text, std::string* identity = nullptr);
  // The text as builds before the checksum wrote it (for tests of the files they left).
  static std::string SerializeUnchecked(const TQVTransactionValues& row, const std::string& identity = {});

 private:
  std::string Encrypt(const std::string& plain) const;
  bool TryDecrypt(const std::string& encrypted, std::string& plain) const;
  enum class TDecrypted { Read, WaitsForKey, Damaged };
  // A file's bytes decrypted; `cipherWorks` looked at once for the caller's
  // pass, before its first file (and again after a file that does not
  // decrypt under a cipher that worked).
  TDecrypted DecryptFile(const std::string& bytes, std::string& plain, std::optional<bool>& cipherWorks) const;
  // The cipher works now: a file it cannot read is damaged, not waiting for a key.
  bool CipherWorks() const;
  void Quarantine(const std::string& name, const std::string& why, const std::string& what = "spooled row") const;
  // Inserts one file's row; true when it was stored by this call.
  bool FlushFile(TQVDatabase& database, const std::string& name, std::optional<bool>& cipherWorks);
  void Audit(const std::string& text, TEventType type) const;

  std::string folder_;
  const TQVRowWriter& writer_;
  std::string eventSource_;
};

// An identity no other spooled row or journal entry of any program or run
// takes: letters only, so that no run of digits in it can be taken for a card
// number by a scan of the database.
std::string NewRowIdentity();

// The server's own spool (gift-card HTTPS and EFSNet rows), beside its database.
TQVRowSpool ServerSpool();

// How the row of a host outcome was kept.
enum class TStoreOutcome { Stored, StoredLater };

// Stores the row of a host outcome. Rows already waiting in the spool keep
// their place: when they cannot go in within a moment, this one goes behind
// them at once. Otherwise the row is inserted; when the database stays busy
// for a moment (or is full, read-only or out of reach) the row is spooled
// first and only then does the rest of the busy wait run, flushing the spool
// at its end, so no long wait holds the outcome in memory alone. Any other
// failure raises, as InsertTransaction does, and so does a spool that cannot
// be written.
// The first row stored while a call journalled in this thread runs carries
// the identity of the call's journal entry (call_journal.h) as its mark, so
// that the entry, if a crash leaves it, is known to be stored.
TStoreOutcome StoreHostOutcome(TQVDatabase& database, const TQVTransactionValues& row, const TQVRowWriter& writer,
                               TQVRowSpool& spool, std::string* storedId = nullptr);

// The identity of this thread's call in flight (empty for none); taken (and
// cleared) by the first row it stores.
void SetCallIdentity(const std::string& identity);
std::string TakeCallIdentity();
// Whether the row that carried this thread's call identity waits in the
// spool (not yet in the database); taken (and cleared).
bool TakeCallSpooled();

// The text traces and audits give for a row kept in the spool.
inline constexpr const char* kStoredLater = "stored later";

// Writes the audit entry of a row kept in the spool (a warning under
// `eventSource`) and returns the same text for the program's trace: the
// operation, "stored later" and the row's masked account, amount, action and
// approval codes.
std::string ReportStoredLater(const std::string& operation, const TQVTransactionValues& row,
                              const std::string& eventSource);

// An audit entry (event 9) about a host outcome under `eventSource`, through
// the program's event-log writer or, outside a program, one of its own.
void AuditHostOutcome(const std::string& operation, const std::string& text, const std::string& eventSource,
                      TEventType type);

}  // namespace quorlen
