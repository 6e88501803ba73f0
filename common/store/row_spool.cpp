#include "common/store/row_spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <nettle/base16.h>
#include <nettle/sha2.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <random>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"

namespace quorlen {

namespace {

constexpr const char* kRowSuffix = ".row";
// Read back by whichever member of the root's group runs the server next.
constexpr unsigned kFolderMode = kRootFolderMode;
constexpr unsigned kFileMode = kGroupWriteFileMode;
// Far longer than any row's text, encrypted.
constexpr std::size_t kLongestSpoolFile = 1u << 20;

// Reads a spool or journal file. Its folder is the group's: the file is
// opened as every such file is (never through a link, only a regular file of
// the installation, never waited on) and read no further than any row goes.
// False when it is gone (taken by another flush); raises, saying why, when
// what stands under its name is no such file.
bool ReadSpoolFile(const std::string& path, std::string& bytes) {
  if (ReadFileSafely(path, TFileMode{kFileMode}, kExistingOnly, kLongestSpoolFile, bytes)) return true;
  if (errno == ENOENT) return false;
  throw EQuorlenError(errno == EFBIG ? std::string("it is longer than any row") : SafeOpenReason(errno));
}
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
  const std::string path = JoinPath(folder, kSequenceFile);
  try {
    if (!ReadSpoolFile(path, text)) return 0;
  } catch (const EQuorlenError& e) {
    // A FIFO, a link or another's file in its place is never waited on nor
    // believed: the names of the rows still spooled keep their order, and
    // the next number written replaces it.
    TransactLog(true, 0, "ERROR: The spool's sequence " + path + " is not read (" + e.what() + "); it is written anew");
    return 0;
  }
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

}  // namespace

bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

namespace {

constexpr std::uint32_t kTransactionEvent = 9;

// The line of a row's text that holds its identity; not a column.
constexpr const char* kIdentityName = "SPOOLID";
// The first line of a row's text: the checksum of all the lines after it, so
// that a digit flipped into another digit (26.00 read as 28.00), which still
// reads as a row, or a text cut after a whole line, is known as damaged.
// Texts written before rows carried one begin with another line and are read
// as they always were.
constexpr const char* kChecksumName = "CHECKSUM";

std::string ChecksumOf(const std::string& text) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  std::string digest(SHA256_DIGEST_SIZE, '\0');
  sha256_digest(&context, digest.size(), reinterpret_cast<uint8_t*>(digest.data()));
  return Hex(digest);
}

// The text after a checksum line that holds, or the whole text when it has
// none; raises when the checksum does not hold.
std::string CheckedBody(const std::string& text) {
  const std::string head = std::string(kChecksumName) + '=';
  if (text.compare(0, head.size(), head) != 0) return text;
  const std::size_t end = text.find('\n');
  if (end == std::string::npos) throw EQuorlenError("A spooled row is damaged");
  const std::string sum = text.substr(head.size(), end - head.size());
  std::string body = text.substr(end + 1);
  if (sum != ChecksumOf(body)) throw EQuorlenError("A spooled row is damaged: its checksum does not hold");
  return body;
}

}  // namespace

std::string NewRowIdentity() {
  unsigned char random[16];
  std::size_t done = 0;
  while (done < sizeof random) {
    const ssize_t n = ::getrandom(random + done, sizeof random - done, 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      throw EQuorlenError("Cannot make the identity of a spooled row");
    }
    done += static_cast<std::size_t>(n);
  }
  // Letters only ('a' to 'p', four bits each): no run of digits that a scan
  // for card numbers in the database could take for one.
  std::string identity;
  for (const unsigned char byte : random) {
    identity += static_cast<char>('a' + (byte >> 4));
    identity += static_cast<char>('a' + (byte & 0x0f));
  }
  return identity;
}

namespace {

std::string RowSummary(const TQVTransactionValues& row) {
  return row.ACCOUNTX + " - " + row.AMT + " - action code " + row.RESULTCODE + " - approval code " + row.APPROVALCODE;
}

// How long a row waits for another writer before it goes to the spool: a
// moment's contention passes within it; a lock held longer finds the row
// already on disk while the rest of the busy wait runs.
constexpr std::chrono::milliseconds kShortWait{1000};

// The retry policy of the database for the life of the object.
class TWaitPolicy {
 public:
  TWaitPolicy(TQVDatabase& database, const TQVRetryPolicy& policy)
      : database_(database), previous_(database.RetryPolicy()) {
    database_.SetRetryPolicy(policy);
  }
  ~TWaitPolicy() { database_.SetRetryPolicy(previous_); }
  TWaitPolicy(const TWaitPolicy&) = delete;
  TWaitPolicy& operator=(const TWaitPolicy&) = delete;

 private:
  TQVDatabase& database_;
  TQVRetryPolicy previous_;
};

// The first part of the database's own wait, no longer than kShortWait.
TQVRetryPolicy ShortWaitOf(const TQVRetryPolicy& full) {
  TQVRetryPolicy policy = full;
  const auto interval = std::max<std::chrono::milliseconds::rep>(1, full.Interval.count());
  const auto attempts = static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, kShortWait.count() / interval));
  policy.Attempts = std::max(1, std::min(full.Attempts, attempts));
  return policy;
}

// A failure after which the row may yet go in later (the database locked,
// full, read-only or out of reach for now), as against a row that can never
// be stored as it is.
bool MayGoInLater(int code) {
  switch (code & 0xff) {
    case 5:   // busy
    case 6:   // locked
    case 8:   // read-only
    case 10:  // input or output failed
    case 13:  // full
    case 14:  // cannot open
      return true;
    default:
      return false;
  }
}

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
  const std::string text =
      operation + ": the host's answer is " + kStoredLater + ", the database is busy (" + RowSummary(row) + ")";
  AuditHostOutcome(operation, text, eventSource, TEventType::Warning);
  return text;
}

std::string SpoolFolderOf(const std::string& dataFolder) { return MapPath(JoinPath(dataFolder, "Spool")); }

std::string QuarantineFolderOf(const std::string& spoolFolder) {
  std::string folder = spoolFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::size_t slash = folder.find_last_of('/');
  const std::string parent = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
  return JoinPath(parent, "Quarantine");
}

TQVRowSpool ServerSpool() { return TQVRowSpool(SpoolFolderOf(InstallDir()), ServerRowWriter()); }

TQVRowSpool::TQVRowSpool(std::string folder, const TQVRowWriter& writer, std::string eventSource)
    : folder_(std::move(folder)), writer_(writer), eventSource_(std::move(eventSource)) {}

std::string TQVRowSpool::Serialize(const TQVTransactionValues& row, const std::string& identity) {
  const std::string body = SerializeUnchecked(row, identity);
  return std::string(kChecksumName) + '=' + ChecksumOf(body) + '\n' + body;
}

std::string TQVRowSpool::SerializeUnchecked(const TQVTransactionValues& row, const std::string& identity) {
  std::string text;
  if (!identity.empty()) {
    text += kIdentityName;
    text += '=';
    text += Hex(identity);
    text += '\n';
  }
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

TQVTransactionValues TQVRowSpool::Deserialize(const std::string& checked, std::string* identity) {
  const std::string text = CheckedBody(checked);
  const std::vector<TQVTransactionField> fields = TransactionFields();
  TQVTransactionValues row;
  if (identity != nullptr) identity->clear();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) throw EQuorlenError("A spooled row is damaged");
    const std::string name = line.substr(0, equals);
    if (name == kIdentityName) {
      const std::string value = Unhex(line.substr(equals + 1));
      if (value.empty()) throw EQuorlenError("A spooled row is damaged");
      if (identity != nullptr) *identity = value;
      continue;
    }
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

bool TQVRowSpool::TryDecrypt(const std::string& encrypted, std::string& plain) const {
  plain.clear();
  try {
    if (writer_.Decrypt) {
      if (!writer_.Decrypt(encrypted, plain)) plain.clear();
    } else if (!TQVEncrypt().TryDecryptString(encrypted, plain)) {
      plain.clear();
    }
  } catch (const std::exception&) {
    plain.clear();
  }
  // The link programs' encryption library hands back what it was given when
  // it cannot decrypt (no key to be had): nothing was decrypted then.
  if (plain == encrypted) plain.clear();
  return !plain.empty();
}

bool TQVRowSpool::CipherWorks() const {
  static const std::string probe = "spooled row";
  try {
    std::string plain;
    return TryDecrypt(Encrypt(probe), plain) && plain == probe;
  } catch (const std::exception&) {
    return false;
  }
}

void TQVRowSpool::Audit(const std::string& text, TEventType type) const {
  AuditHostOutcome("Spool", text, eventSource_, type);
}

TQVRowSpool::TDecrypted TQVRowSpool::DecryptFile(const std::string& bytes, std::string& plain,
                                                  std::optional<bool>& cipherWorks) const {
  // The cipher is looked at before the pass's first file, not after a file
  // failed: a failed decryption cannot tell a missing key from a damaged
  // file, so the look would ask a silent key service a second time and wait
  // its whole wait again. A service that did not answer is asked once a
  // pass; its files wait for the next.
  if (!cipherWorks) cipherWorks = CipherWorks();
  if (!*cipherWorks) return TDecrypted::WaitsForKey;
  if (TryDecrypt(bytes, plain)) return TDecrypted::Read;
  // The key may have gone since the look (a key change makes its next use
  // ask the service again): only a file the cipher, working now, cannot
  // read either is damaged.
  cipherWorks = CipherWorks();
  if (!*cipherWorks) return TDecrypted::WaitsForKey;
  return TryDecrypt(bytes, plain) ? TDecrypted::Read : TDecrypted::Damaged;
}

bool TQVRowSpool::Damaged(const std::string& name) const {
  std::string bytes;
  try {
    if (!ReadSpoolFile(JoinPath(folder_, name), bytes)) return false;
  } catch (const EQuorlenError&) {
    return true;
  }
  std::string plain;
  std::optional<bool> cipherWorks;
  switch (DecryptFile(bytes, plain, cipherWorks)) {
    case TDecrypted::WaitsForKey:
      return false;
    case TDecrypted::Damaged:
      return true;
    case TDecrypted::Read:
      break;
  }
  try {
    (void)Deserialize(plain);
    return false;
  } catch (const EQuorlenError&) {
    return true;
  }
}

bool TQVRowSpool::SetAsideDamaged(const std::string& name, const std::string& why, const std::string& what) const {
  // Judged again here, whatever the reader saw: an entry that could not be
  // read for want of the key is whole, and kept to be read again.
  if (!Damaged(name)) return false;
  Quarantine(name, why, what);
  return true;
}

void TQVRowSpool::Quarantine(const std::string& name, const std::string& why, const std::string& what) const {
  const std::string quarantine = QuarantineFolderOf(folder_);
  std::string target;
  bool moved = false;
  if (ForceDirectories(quarantine, kFolderMode)) {
    // A name met before (the same damaged file put back) gets a number: the
    // kept files are evidence, none is overwritten.
    for (int copy = 0; copy < 1000 && !moved; ++copy) {
      target = JoinPath(quarantine, copy == 0 ? name : name + "." + std::to_string(copy));
      if (::access(target.c_str(), F_OK) == 0) continue;
      moved = ::rename(JoinPath(folder_, name).c_str(), target.c_str()) == 0;
      if (!moved && errno == ENOENT) return;  // taken by another flush meanwhile
    }
  }
  const std::string text = moved ? "A damaged " + what + " is set aside in " + target + " (" + why + ")"
                                 : "A damaged " + what + " cannot be set aside: " + JoinPath(folder_, name) + " (" +
                                       why + ")";
  TransactLog(true, 0, "ERROR: " + text);
  Audit(text, TEventType::Error);
  if (moved) {
    SyncFolder(quarantine);
    SyncFolder(folder_);
  }
}

TQVRowSpool::TSpooled TQVRowSpool::Add(const TQVTransactionValues& row, const std::string& given) {
  const std::string identity = given.empty() ? NewRowIdentity() : given;
  // The plain text is never written: the file holds card numbers.
  const std::string bytes = Encrypt(Serialize(row, identity));
  const std::lock_guard<std::mutex> lock(spoolMutex);
  if (!ForceDirectories(folder_, kFolderMode)) throw EQuorlenError("Cannot create the spool folder " + folder_);
  const std::string name = NextName(folder_, Files());
  const std::string path = JoinPath(folder_, name);
  if (!WriteFileAtomic(path, bytes, kFileMode)) throw EQuorlenError("Cannot write the spooled row " + path);
  SyncFolder(folder_);
  return {name, identity};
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

uint64_t TQVRowSpool::LastSequence() const {
  return std::max(StoredSequence(folder_), SequenceOf(NewestFile()));
}

std::string TQVRowSpool::NewestFile() const {
  const std::vector<std::string> names = Files();
  return names.empty() ? std::string() : names.back();
}

bool TQVRowSpool::Holds(const std::string& name) const {
  return ::access(JoinPath(folder_, name).c_str(), F_OK) == 0;
}

bool TQVRowSpool::Read(const std::string& name, TQVTransactionValues& row, std::string* identity) const {
  std::optional<bool> cipherWorks;
  return Read(name, row, identity, cipherWorks);
}

bool TQVRowSpool::Read(const std::string& name, TQVTransactionValues& row, std::string* identity,
                       std::optional<bool>& cipherWorks) const {
  std::string bytes;
  if (!ReadSpoolFile(JoinPath(folder_, name), bytes)) return false;
  std::string plain;
  switch (DecryptFile(bytes, plain, cipherWorks)) {
    case TDecrypted::WaitsForKey:
      throw ESpoolWaitsForKey();
    case TDecrypted::Damaged:
      throw EQuorlenError("Cannot decrypt a spooled row");
    case TDecrypted::Read:
      break;
  }
  row = Deserialize(plain, identity);
  if (identity != nullptr && identity->empty()) *identity = name;
  return true;
}

int TQVRowSpool::Flush(TQVDatabase& database) {
  int inserted = 0;
  std::optional<bool> cipherWorks;  // looked at once, before the first file
  // Rows spooled while the flush runs (behind a row it waited for) go in too.
  std::set<std::string> seen;
  for (;;) {
    std::vector<std::string> names = Files();
    names.erase(std::remove_if(names.begin(), names.end(), [&](const std::string& n) { return seen.count(n) > 0; }),
                names.end());
    if (names.empty()) return inserted;
    for (const std::string& name : names) {
      seen.insert(name);
      if (FlushFile(database, name, cipherWorks)) ++inserted;
    }
  }
}

bool TQVRowSpool::FlushFile(TQVDatabase& database, const std::string& name, std::optional<bool>& cipherWorks) {
  const std::string path = JoinPath(folder_, name);
  std::string bytes;
  try {
    if (!ReadSpoolFile(path, bytes)) return false;  // taken by another flush meanwhile
  } catch (const EQuorlenError& e) {
    Quarantine(name, e.what());
    return false;
  }
  std::string plain;
  switch (DecryptFile(bytes, plain, cipherWorks)) {
    case TDecrypted::WaitsForKey:
      // Without a working cipher the file may be whole: it waits for the key.
      return false;
    case TDecrypted::Damaged:
      Quarantine(name, "it does not decrypt");
      return false;
    case TDecrypted::Read:
      break;
  }
  TQVTransactionValues row;
  std::string identity;
  try {
    row = Deserialize(plain, &identity);
  } catch (const EQuorlenError& e) {
    Quarantine(name, e.what());
    return false;
  }
  // A row spooled before rows carried an identity is known by its file's name.
  if (identity.empty()) identity = name;
  // The mark stays with the row: a flush running at once, a file a crash
  // left behind, and a copy or a file put back all find it.
  const bool stored = database.InsertSpooledTransaction(row, writer_, identity);
  if (::unlink(path.c_str()) != 0) return false;  // the other flush removed it
  SyncFolder(folder_);
  if (!stored) {
    const std::string text =
        "A spooled row already stored is removed, not stored again: " + path + " (" + RowSummary(row) + ")";
    TransactLog(true, 0, text);
    Audit(text, TEventType::Warning);
  }
  return stored;
}

bool TQVRowSpool::FlushNow(TQVDatabase& database) {
  try {
    const TWaitPolicy once(database, ShortWaitOf(database.RetryPolicy()));
    Flush(database);
  } catch (const EQuorlenError&) {
    // Busy, or failing for another reason (traced where it failed): the rows wait.
  }
  return Empty();
}

namespace {
thread_local std::string callIdentity;
thread_local bool callSpooled = false;
}  // namespace

void SetCallIdentity(const std::string& identity) {
  callIdentity = identity;
  callSpooled = false;
}

std::string TakeCallIdentity() { return std::exchange(callIdentity, std::string()); }

bool TakeCallSpooled() { return std::exchange(callSpooled, false); }

namespace {

TStoreOutcome StoreOrSpool(TQVDatabase& database, const TQVTransactionValues& row, const TQVRowWriter& writer,
                           TQVRowSpool& spool, std::string* storedId) {
  const std::string identity = TakeCallIdentity();
  // Older rows still waiting keep their place before this one; when they
  // cannot go in now, this one joins them at once instead of waiting its own turn.
  if (!spool.FlushNow(database)) {
    spool.Add(row, identity);
    callSpooled = !identity.empty();
    return TStoreOutcome::StoredLater;
  }
  try {
    const TWaitPolicy shortWait(database, ShortWaitOf(database.RetryPolicy()));
    if (identity.empty()) {
      database.InsertTransaction(row, writer, storedId);
    } else {
      database.InsertSpooledTransaction(row, writer, identity, storedId);
    }
    return TStoreOutcome::Stored;
  } catch (const EQuorlenError&) {
    if (!MayGoInLater(database.LastResultCode())) throw;
    // The outcome goes to the spool before the rest of the wait, so a crash
    // in the wait cannot lose it.
  }
  const TQVRowSpool::TSpooled spooled = spool.Add(row, identity);
  try {
    spool.Flush(database);
  } catch (const EQuorlenError&) {
    // Still busy after the wait: the row waits in the spool.
  }
  // The file goes only once its row and mark are committed.
  if (spool.Holds(spooled.Name)) {
    callSpooled = !identity.empty();
    return TStoreOutcome::StoredLater;
  }
  if (storedId != nullptr) {
    try {
      std::string id;
      if (database.SpooledRowId(spooled.Identity, id)) *storedId = id;
    } catch (const EQuorlenError&) {
      // The row is in; only its id is not known now.
    }
  }
  return TStoreOutcome::Stored;
}

}  // namespace

TStoreOutcome StoreHostOutcome(TQVDatabase& database, const TQVTransactionValues& row, const TQVRowWriter& writer,
                               TQVRowSpool& spool, std::string* storedId) {
  TestStopPoint(kStepHostAnswered);
  const TStoreOutcome outcome = StoreOrSpool(database, row, writer, spool, storedId);
  TestStopPoint(kStepRowStored);
  return outcome;
}

}  // namespace quorlen
