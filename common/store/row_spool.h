#pragma once
// The spool of a program's host outcomes: the row of an answer the host gave
// is never lost to a locked database. When the row cannot be inserted within
// the busy wait it is written here, one file per row (encrypted as the
// database's card fields are, fsynced, readable by the owner only), and the
// files are inserted in order before the program's next row and at its start.
// A spooled row's id is stored with the row in one commit, so a file that a
// crash left behind after its row went in is removed, not stored twice.
#include <cstdint>
#include <string>
#include <vector>

#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/system/sys_event_log.h"

namespace quorlen {

// The folder of the spool below a program's data folder ("C:\TWL", ...).
std::string SpoolFolderOf(const std::string& dataFolder);

class TQVRowSpool {
 public:
  TQVRowSpool(std::string folder, const TQVRowWriter& writer);

  // Writes one row as a file of its own; raises EQuorlenError when it cannot.
  void Add(const TQVTransactionValues& row);
  // The spooled files, oldest first.
  std::vector<std::string> Files() const;
  bool Empty() const { return Files().empty(); }
  // The newest spooled file; empty when there is none. Its sequence number
  // (0 for none) only grows, whatever was flushed in between: a file with a
  // higher number was spooled later.
  std::string NewestFile() const;
  static uint64_t Sequence(const std::string& name);
  // The row of one spooled file; false when the file is gone (inserted by a
  // flush meanwhile). Raises EQuorlenError when it cannot be read.
  bool Read(const std::string& name, TQVTransactionValues& row) const;
  // True while the file is spooled (not yet removed by a flush).
  bool Holds(const std::string& name) const;
  // Inserts the spooled rows in order, each once, removing each file after
  // its row is in. Stops at the first row that cannot be inserted (the
  // database still busy) and raises with its reason; the rest stay spooled.
  // The number of rows inserted.
  int Flush(TQVDatabase& database);

  // The plain text of a row in a file and back (exposed for tests).
  static std::string Serialize(const TQVTransactionValues& row);
  static TQVTransactionValues Deserialize(const std::string& text);

 private:
  std::string Encrypt(const std::string& plain) const;
  std::string Decrypt(const std::string& encrypted) const;

  std::string folder_;
  const TQVRowWriter& writer_;
};

// The server's own spool (gift-card HTTPS and EFSNet rows), beside its database.
TQVRowSpool ServerSpool();

// How the row of a host outcome was kept.
enum class TStoreOutcome { Stored, StoredLater };

// Stores the row of a host outcome: the spool first (older rows keep their
// place before it), then the row itself; when the database stays busy the row
// goes to the spool. Any other failure raises, as InsertTransaction does.
TStoreOutcome StoreHostOutcome(TQVDatabase& database, const TQVTransactionValues& row, const TQVRowWriter& writer,
                               TQVRowSpool& spool, std::string* storedId = nullptr);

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
