#include "common/store/row_spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <nettle/base16.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kRowSuffix = ".row";
// Read back by whichever member of the root's group runs the server next.
constexpr unsigned kFolderMode = kRootFolderMode;
constexpr unsigned kFileMode = kGroupWriteFileMode;
// Names sort in the order the rows were spooled: a sequence number this wide.
constexpr std::size_t kSequenceWidth = 12;
// The last sequence number given, kept beside the rows: numbers keep growing
// after the spool empties, so a row spooled later never sorts before one a
// reader saw earlier (the server tells the row of its call by it).
constexpr const char* kSequenceFile = "Sequence";

std::mutex spoolMutex;  // one writer of names at a time in a process

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Hex(const std::string& bytes) {
  std::string text(BASE16_ENCODE_LENGTH(bytes.size()), '\0');
  base16_encode_update(text.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  return text;
}

std::string Unhex(const std::string& text) {
  std::string bytes(BASE16_DECODE_LENGTH(text.size()), '\0');
  base16_decode_ctx decoder;
  base16_decode_init(&decoder);
  size_t length = bytes.size();
  if (base16_decode_update(&decoder, &length, reinterpret_cast<uint8_t*>(bytes.data()), text.size(), text.data()) ==
          0 ||
      base16_decode_final(&decoder) == 0) {
    throw EQuorlenError("A spooled row is damaged");
  }
  bytes.resize(length);
  return bytes;
}

// The folder entry survives a crash only once the folder itself is synced.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

uint64_t SequenceOf(const std::string& name) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < kSequenceWidth && i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(name[i] - '0');
  }
  return value;
}

uint64_t StoredSequence(const std::string& folder) {
  std::string text;
  if (!ReadWholeFile(JoinPath(folder, kSequenceFile), text)) return 0;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// A name no other row of any run takes: the next sequence number, the
// process and a random part (the mark of the row in the database is its name).
std::string NextName(const std::string& folder, const std::vector<std::string>& existing) {
  uint64_t next = StoredSequence(folder) + 1;
  for (const std::string& name : existing) next = std::max(next, SequenceOf(name) + 1);
  static std::atomic<uint64_t> lastGiven{0};
  uint64_t given = lastGiven.load();
  while (!lastGiven.compare_exchange_weak(given, std::max(given + 1, next))) {
  }
  next = std::max(given + 1, next);
  if (!WriteFileAtomic(JoinPath(folder, kSequenceFile), std::to_string(next), kFileMode)) {
    throw EQuorlenError("Cannot write the spool's sequence in " + folder);
  }
  std::random_device random;
  char text[64];
  std::snprintf(text, sizeof text, "%0*llu-%d-%08x%s", static_cast<int>(kSequenceWidth),
                static_cast<unsigned long long>(next), static_cast<int>(::getpid()), random(), kRowSuffix);
  return text;
}

constexpr std::uint32_t kTransactionEvent = 9;

}  // namespace

void AuditHostOutcome(const std::string& operation, const std::string& text, const std::string& eventSource,
                      TEventType type) {
  // The program's writer; without one (a caller outside the program) an own one.
  std::unique_ptr<TSysEventLog> own;
  TSysEventLog* audit = SysEventLog();
  if (audit == nullptr) {
    own = std::make_unique<TSysEventLog>(eventSource);
    audit = own.get();
  }
  (void)audit->ReportEvent(kTransactionEvent,
                           {audit->DefaultUser(), TSysEventLog::LoggedOnUserName(), operation, text, eventSource},
                           type);
}

std::string ReportStoredLater(const std::string& operation, const TQVTransactionValues& row,
                              const std::string& eventSource) {
  const std::string text = operation + ": the host's answer is " + kStoredLater + ", the database is busy (" +
                           row.ACCOUNTX + " - " + row.AMT + " - action code " + row.RESULTCODE +
                           " - approval code " + row.APPROVALCODE + ")";
  AuditHostOutcome(operation, text, eventSource, TEventType::Warning);
  return text;
}

std::string SpoolFolderOf(const std::string& dataFolder) { return MapPath(JoinPath(dataFolder, "Spool")); }

TQVRowSpool ServerSpool() { return TQVRowSpool(SpoolFolderOf(InstallDir()), ServerRowWriter()); }

TQVRowSpool::TQVRowSpool(std::string folder, const TQVRowWriter& writer) : folder_(std::move(folder)), writer_(writer) {}

std::string TQVRowSpool::Serialize(const TQVTransactionValues& row) {
  std::string text;
  for (const TQVTransactionField& field : TransactionFields()) {
    const std::string& value = row.*field.Value;
    if (value.empty()) continue;
    text += field.Name;
    text += '=';
    text += Hex(value);
    text += '\n';
  }
  return text;
}

TQVTransactionValues TQVRowSpool::Deserialize(const std::string& text) {
  const std::vector<TQVTransactionField> fields = TransactionFields();
  TQVTransactionValues row;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) throw EQuorlenError("A spooled row is damaged");
    const std::string name = line.substr(0, equals);
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&](const TQVTransactionField& f) { return name == f.Name; });
    if (field == fields.end()) throw EQuorlenError("A spooled row names an unknown column - " + name);
    row.*field->Value = Unhex(line.substr(equals + 1));
  }
  return row;
}

std::string TQVRowSpool::Encrypt(const std::string& plain) const {
  std::string encrypted;
  if (writer_.Encrypt) {
    if (!writer_.Encrypt(plain, encrypted)) encrypted.clear();
  } else {
    encrypted = TQVEncrypt().EncryptString(plain);
  }
  if (encrypted.empty()) throw EQuorlenError("Cannot encrypt the spooled row");
  return encrypted;
}

std::string TQVRowSpool::Decrypt(const std::string& encrypted) const {
  std::string plain;
  if (writer_.Decrypt) {
    if (!writer_.Decrypt(encrypted, plain)) plain.clear();
  } else if (!TQVEncrypt().TryDecryptString(encrypted, plain)) {
    plain.clear();
  }
  if (plain.empty()) throw EQuorlenError("Cannot decrypt a spooled row");
  return plain;
}

void TQVRowSpool::Add(const TQVTransactionValues& row) {
  // The plain text is never written: the file holds card numbers.
  const std::string bytes = Encrypt(Serialize(row));
  const std::lock_guard<std::mutex> lock(spoolMutex);
  if (!ForceDirectories(folder_, kFolderMode)) throw EQuorlenError("Cannot create the spool folder " + folder_);
  const std::string path = JoinPath(folder_, NextName(folder_, Files()));
  if (!WriteFileAtomic(path, bytes, kFileMode)) throw EQuorlenError("Cannot write the spooled row " + path);
  SyncFolder(folder_);
}

std::vector<std::string> TQVRowSpool::Files() const {
  std::vector<std::string> names;
  DIR* folder = ::opendir(folder_.c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (EndsWith(name, kRowSuffix)) names.push_back(name);
  }
  ::closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

uint64_t TQVRowSpool::Sequence(const std::string& name) { return SequenceOf(name); }

std::string TQVRowSpool::NewestFile() const {
  const std::vector<std::string> names = Files();
  return names.empty() ? std::string() : names.back();
}

bool TQVRowSpool::Holds(const std::string& name) const {
  return ::access(JoinPath(folder_, name).c_str(), F_OK) == 0;
}

bool TQVRowSpool::Read(const std::string& name, TQVTransactionValues& row) const {
  std::string bytes;
  if (!ReadWholeFile(JoinPath(folder_, name), bytes)) return false;
  row = Deserialize(Decrypt(bytes));
  return true;
}

int TQVRowSpool::Flush(TQVDatabase& database) {
  int inserted = 0;
  for (const std::string& name : Files()) {
    const std::string path = JoinPath(folder_, name);
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) continue;  // taken by another flush meanwhile
    TQVTransactionValues row;
    try {
      row = Deserialize(Decrypt(bytes));
    } catch (const EQuorlenError&) {
      // Kept where it is (the cipher may be missing only for now) and tried
      // again each time; one unreadable file does not hold back every row after it.
      continue;
    }
    // Another flush (the link server's and the server's may run at once) may
    // have stored the row since the file was read: its mark, or the file gone
    // under the write lock, says so.
    database.InsertSpooledTransaction(row, writer_, name, [&] { return Holds(name); });
    // The row and its mark are committed: the file can go. A crash before
    // this finds the mark next time and only removes the file.
    if (::unlink(path.c_str()) != 0) continue;  // the other flush removed it
    SyncFolder(folder_);
    ++inserted;
    // The mark has served; one left by a crash here is never met again.
    try {
      (void)database.ExecRetry("delete from QVSPOOLED where SPOOLID = ?", {name});
    } catch (const EQuorlenError&) {
    }
  }
  return inserted;
}

TStoreOutcome StoreHostOutcome(TQVDatabase& database, const TQVTransactionValues& row, const TQVRowWriter& writer,
                               TQVRowSpool& spool, std::string* storedId) {
  try {
    spool.Flush(database);
  } catch (const EQuorlenError&) {
    if (database.LastResultCode() != TQVDatabase::kBusyCode) throw;
  }
  // Older rows still waiting keep their place before this one.
  if (spool.Empty()) {
    try {
      database.InsertTransaction(row, writer, storedId);
      return TStoreOutcome::Stored;
    } catch (const EQuorlenError&) {
      if (database.LastResultCode() != TQVDatabase::kBusyCode) throw;
    }
  }
  spool.Add(row);
  return TStoreOutcome::StoredLater;
}

}  // namespace quorlen
