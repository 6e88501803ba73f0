#include "common/store/card_key_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>

#include "common/base/qv_exception.h"
#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "platform/fd_io.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kCaption = "Quorlen Server";
constexpr const char* kProcessError = "An Error occurred during the encryption process.  ";
constexpr const char* kStoreRefused = "Unable to save new encryption key to registry!";
constexpr const char* kInvalidKey = "Invalid new key";
// Marks the old key in the journal, so that only the right key decrypts it.
constexpr const char* kOldKeyMark = "QUORLEN OLD KEY:";
constexpr int kPumpEvery = 100;
// Files named in the text of what was left behind; the rest are counted.
constexpr std::size_t kNamedFiles = 10;
constexpr std::size_t kNamedRows = 5;

constexpr const char* kPreparing = "preparing";
constexpr const char* kPrepared = "prepared";
constexpr const char* kStoring = "storing";
constexpr const char* kStored = "stored";
constexpr const char* kCommitted = "committed";

// The columns of QVTRANSACTION under the card-data key. Writers always
// encrypt the first four; imported rows may hold the check columns in clear,
// so a value of those that does not decrypt is expected and not reported.
struct TKeyColumn {
  const char* name;
  bool alwaysEncrypted;
};
constexpr TKeyColumn kKeyColumns[] = {
    {"ACCOUNT", true},     {"CHECK_ACCOUNTNO", true}, {"CHECK_CUSTOMERID", true},   {"CHECK_STATECODE", true},
    {"CHECK_MICR", false}, {"CHECK_CHECKNO", false},  {"CHECK_ROUTINGDATA", false},
};

struct TReplacedFile {
  std::string target;
  std::string temporary;
};

struct TJournal {
  std::string state;
  std::string oldKey;  // encrypted under the new key, with its mark
  // One re-encrypted value as committed (row, column, new text): tells at
  // start-up whether the commit happened.
  std::string sampleRow, sampleColumn, sampleValue;
  std::vector<TReplacedFile> files;
};

std::mutex& SourcesMutex() {
  static std::mutex mutex;
  return mutex;
}
TKeyChangeSources& Sources() {
  static TKeyChangeSources sources;
  return sources;
}
std::function<void(const std::string&)>& StageHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

void Warn(const std::string& text) { ShowWarning(text, kCaption); }

std::string Last4(const std::string& text) { return text.size() > 4 ? text.substr(text.size() - 4) : text; }

// Writes the file whole under a temporary name, flushed to disk, then renames it.
void WriteWhole(const std::string& path, const std::string& bytes, mode_t mode) {
  if (!WriteFileAtomic(path, bytes, mode)) throw EQuorlenError("Cannot write " + path);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EQuorlenError("Cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw EQuorlenError("Cannot read " + path);
  return bytes.str();
}

void WriteJournal(const TJournal& journal) {
  std::string text = "STATE\t" + journal.state + "\nOLDKEY\t" + journal.oldKey + "\n";
  if (!journal.sampleRow.empty()) {
    text += "SAMPLE\t" + journal.sampleRow + "\t" + journal.sampleColumn + "\t" + journal.sampleValue + "\n";
  }
  for (const TReplacedFile& file : journal.files) text += "FILE\t" + file.target + "\t" + file.temporary + "\n";
  const std::string path = KeyChangeJournalPath();
  // etc is a folder of the root's table; the journal itself is the writer's alone.
  ForceDirectories(JoinPath(QuorlenRoot(), "etc"));
  WriteWhole(path, text, 0600);
  if (StageHook()) StageHook()(journal.state);
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

bool ReadJournal(TJournal& journal) {
  if (!FileExists(KeyChangeJournalPath())) return false;
  std::istringstream text(ReadWhole(KeyChangeJournalPath()));
  for (std::string line; std::getline(text, line);) {
    const std::vector<std::string> f = Fields(line);
    if (f[0] == "STATE" && f.size() == 2) journal.state = f[1];
    if (f[0] == "OLDKEY" && f.size() == 2) journal.oldKey = f[1];
    if (f[0] == "SAMPLE" && f.size() == 4) {
      journal.sampleRow = f[1];
      journal.sampleColumn = f[2];
      journal.sampleValue = f[3];
    }
    if (f[0] == "FILE" && f.size() == 3) {
      // A temporary is its file's name and the suffix, never another file.
      if (f[2] != f[1] + kKeyChangeTemporarySuffix) throw EQuorlenError("The journal is damaged");
      journal.files.push_back({f[1], f[2]});
    }
  }
  return true;
}

void RemoveJournal() {
  if (std::remove(KeyChangeJournalPath().c_str()) != 0 && FileExists(KeyChangeJournalPath())) {
    throw EQuorlenError("Cannot remove " + KeyChangeJournalPath());
  }
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A temporary of the change, or the unfinished write of one (or of the
// journal) that a kill cut short: the names nothing but a change writes.
bool IsKeyChangeLeftover(const std::string& name) {
  return EndsWith(name, kKeyChangeTemporarySuffix) ||
         (IsInterruptedWriteName(name) &&
          (name.find(std::string(kKeyChangeTemporarySuffix) + ".") != std::string::npos ||
           name.rfind("." + NameOf(KeyChangeJournalPath()) + ".", 0) == 0));
}

// Removes what a change left in `folders` besides its journal: its
// temporaries and their unfinished writes. Each removed is added to `removed`.
void RemoveLeftoversIn(const std::set<std::string>& folders, std::vector<std::string>& removed) {
  for (const std::string& folder : folders) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      const std::string path = it->path().string();
      struct stat st;
      if (!IsKeyChangeLeftover(name) || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (::unlink(path.c_str()) == 0) removed.push_back(path);
    }
  }
}

// The folders of the journal's files, and the journal's own.
std::set<std::string> FoldersOf(const TJournal& journal) {
  std::set<std::string> folders{FolderOf(KeyChangeJournalPath())};
  for (const TReplacedFile& file : journal.files) folders.insert(FolderOf(file.temporary));
  return folders;
}

// Every temporary the journal names goes, and whatever else of the change's
// own lies beside them: nothing under a key nobody holds is left.
void RemoveTemporaries(const TJournal& journal) {
  for (const TReplacedFile& file : journal.files) std::remove(file.temporary.c_str());
  std::vector<std::string> removed;
  RemoveLeftoversIn(FoldersOf(journal), removed);
}

// A temporary that is gone was renamed already (by an earlier attempt).
void RenameTemporaries(const TJournal& journal) {
  for (const TReplacedFile& file : journal.files) {
    if (!FileExists(file.temporary)) continue;
    if (std::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
      throw EQuorlenError("Cannot replace " + file.target);
    }
    if (StageHook()) StageHook()(kKeyChangeFileRenamed);
  }
  // Only an unfinished write of the journal can be left now.
  std::vector<std::string> removed;
  RemoveLeftoversIn({FolderOf(KeyChangeJournalPath())}, removed);
}

std::string FilesText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

// Whether the sample row holds its re-encrypted value, i.e. the rows were committed.
bool SampleCommitted(const TJournal& journal) {
  bool known = false;
  for (const TKeyColumn& column : kKeyColumns) known = known || journal.sampleColumn == column.name;
  char* end = nullptr;
  const long long row = std::strtoll(journal.sampleRow.c_str(), &end, 10);
  if (!known || end == journal.sampleRow.c_str() || *end != '\0') throw EQuorlenError("The journal is damaged");
  TQVDatabase database;
  database.Exec("select " + journal.sampleColumn + " from QVTRANSACTION where QVID = ?", {row});
  return database.First() && database.Column(1).AsString() == journal.sampleValue;
}

// Brings the rows, the files and the service's key into agreement, forwards
// when the rows were committed, else backwards. Raises when it cannot.
std::string Resolve(const TJournal& journal, bool knownUncommitted) {
  const std::string undone = "An interrupted card-data key change was undone: the rows, the files and the key are "
                             "as they were";
  // Before the new key went to the service: only the temporaries were written.
  if (journal.state == kPreparing || journal.state == kPrepared) {
    RemoveTemporaries(journal);
    RemoveJournal();
    return undone + " (it had begun to write the files under the new key, which was never stored: its temporary "
                    "files were removed)";
  }
  // Without an answer nobody can tell which key the service holds.
  std::string reply;
  if (!KeyServiceExchange(KeyServiceRequest(GetKeyCommand), reply)) {
    throw EQuorlenError("the key service cannot be reached");
  }
  RearmKeyFetch();
  TQVEncrypt probe;
  const std::string current = probe.GetCurrentKey();
  std::string marked;
  const bool serviceHasNew = TQVEncrypt(current).TryDecryptString(journal.oldKey, marked) &&
                             marked.rfind(kOldKeyMark, 0) == 0;
  bool committed = journal.state == kCommitted;
  if (!knownUncommitted && journal.state == kStored) {
    committed = journal.sampleRow.empty() ? serviceHasNew : SampleCommitted(journal);
  }
  if (committed) {
    if (!serviceHasNew) throw EQuorlenError("the key service does not hold the new card-data key");
    std::size_t waiting = 0;
    for (const TReplacedFile& file : journal.files) waiting += FileExists(file.temporary) ? 1 : 0;
    RenameTemporaries(journal);
    RemoveJournal();
    return "An interrupted card-data key change was finished: the rows and files are under the new key (" +
           FilesText(waiting) + " renamed into place)";
  }
  if (serviceHasNew && !TEncryptionKey().StoreKey(marked.substr(std::string(kOldKeyMark).size()))) {
    throw EQuorlenError("the old card-data key could not be stored again");
  }
  RemoveTemporaries(journal);
  RemoveJournal();
  return undone + " (its temporary files under the new key were removed)";
}

// The temporaries of a change no journal names: written before its journal
// by an earlier version, so the change never stored its key. They go.
std::vector<std::string> RemoveUnjournalledLeftovers() {
  std::vector<TKeyBoundFile> files;
  {
    std::lock_guard<std::mutex> lock(SourcesMutex());
    files = Sources().Files ? Sources().Files() : KeyBoundFiles({});
  }
  std::set<std::string> folders{FolderOf(KeyChangeJournalPath())};
  for (const TKeyBoundFile& file : files) folders.insert(FolderOf(file.path));
  std::vector<std::string> removed;
  RemoveLeftoversIn(folders, removed);
  return removed;
}

void AuditUnreadable(const std::vector<TUnreadValue>& unreadable) {
  if (unreadable.empty()) return;
  std::string text = "Card-data key change: " + LeftBehindText(unreadable);
  // Each place, for whoever reconciles them; the box names the files only.
  for (const TUnreadValue& value : unreadable) {
    text += "; " + (value.file.empty() ? std::string("transaction database") : value.file) + " " + value.place;
  }
  TransactLog(true, 0, text);
  if (TSysEventLog* audit = SysEventLog()) audit->LogDataProtectionEvent("", text);
}

class TKeyChange {
 public:
  TKeyChange(const std::string& oldKey, const std::string& newKey, const TEncryptionKey::TProgress& progress)
      : newKey_(newKey), from_(oldKey), to_(newKey), progress_(progress) {
    journal_.state = kPrepared;
    journal_.oldKey = to_.EncryptString(kOldKeyMark + oldKey);
  }

  bool Run(int& rowsDone, std::vector<TUnreadValue>& unreadable) {
    bool storeRefused = false;
    try {
      PrepareFiles(unreadable);
      journal_.state = kPrepared;
      WriteJournal(journal_);
      const std::size_t fileValues = unreadable.size();
      TQVDatabase database;
      database.RunWriteTransaction([&] {
        // Run again whole when the database was busy at the commit.
        unreadable.resize(fileValues);
        journal_.sampleRow.clear();
        ReEncryptRows(database, rowsDone, unreadable);
        journal_.state = kStoring;
        WriteJournal(journal_);
        if (!TEncryptionKey().StoreKey(newKey_)) {
          storeRefused = true;
          throw EQuorlenError(kStoreRefused);
        }
        journal_.state = kStored;
        WriteJournal(journal_);
      });
    } catch (const std::exception& error) {
      Warn(storeRefused ? std::string(kStoreRefused) : kProcessError + std::string(error.what()));
      Undo();
      return false;
    }
    journal_.state = kCommitted;
    try {
      WriteJournal(journal_);
      RenameTemporaries(journal_);
      RemoveJournal();
    } catch (const std::exception& error) {
      // The rows and the key agree; the files are renamed at the next start.
      Warn(kProcessError + std::string(error.what()));
      AuditUnreadable(unreadable);
      return false;
    }
    AuditUnreadable(unreadable);
    return true;
  }

 private:
  void PrepareFiles(std::vector<TUnreadValue>& unreadable) {
    std::vector<TKeyBoundFile> files;
    {
      std::lock_guard<std::mutex> lock(SourcesMutex());
      files = Sources().Files ? Sources().Files() : KeyBoundFiles({});
    }
    filesInAll_ = static_cast<int>(files.size());
    rowsInAll_ = RowCount();
    // Every temporary that may be written is named before the first is: a
    // kill from here on leaves the next start a journal that says what to
    // remove. Once they are written, the journal names those that were.
    journal_.state = kPreparing;
    for (const TKeyBoundFile& file : files) journal_.files.push_back({file.path, file.path + kKeyChangeTemporarySuffix});
    WriteJournal(journal_);
    std::vector<TReplacedFile> written;
    int filesDone = 0;
    for (const TKeyBoundFile& file : files) {
      if (progress_) progress_(filesDone++, filesInAll_ + rowsInAll_);
      if (filesDone % kPumpEvery == 0) PumpMessages();
      // One taken away since it was found (a spooled row stored) holds nothing now.
      if (!FileExists(file.path)) continue;
      const std::string content = ReadWhole(file.path);
      const std::string changed = ReEncryptFileContent(content, file, from_, to_, unreadable);
      if (changed == content) continue;
      struct stat st;
      const mode_t mode = ::stat(file.path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
      const TReplacedFile replaced{file.path, file.path + kKeyChangeTemporarySuffix};
      WriteWhole(replaced.temporary, changed, mode);
      written.push_back(replaced);
      if (StageHook()) StageHook()(kKeyChangeFilePrepared);
    }
    journal_.files = std::move(written);
  }

  static int RowCount() {
    TQVDatabase database;
    database.Exec("select count(*) from QVTRANSACTION");
    return database.First() ? static_cast<int>(database.Column(1).AsInteger()) : 0;
  }

  void ReEncryptRows(TQVDatabase& database, int& rowsDone, std::vector<TUnreadValue>& unreadable) {
    // The rows are copied first: every update replaces the database's held result.
    std::string select = "select QVID, ACCOUNTX";
    for (const TKeyColumn& column : kKeyColumns) select += std::string(", ") + column.name;
    database.Exec(select + " from QVTRANSACTION order by QVID");
    std::vector<std::vector<std::string>> rows;
    for (bool row = database.First(); row; row = database.Next()) {
      std::vector<std::string>& values = rows.emplace_back();
      for (int i = 1; i <= 2 + static_cast<int>(std::size(kKeyColumns)); ++i) values.push_back(database.Column(i).AsString());
    }
    const int total = static_cast<int>(rows.size());
    rowsDone = 0;
    for (const std::vector<std::string>& row : rows) {
      TQVParams values;
      const std::string update = RowUpdate(row, unreadable, values);
      if (!update.empty() && !database.ExecRetry(update, values)) throw EQuorlenError("The database stayed busy");
      ++rowsDone;
      if (progress_) progress_(filesInAll_ + rowsDone, filesInAll_ + std::max(total, rowsInAll_));
      if (rowsDone % kPumpEvery == 0) PumpMessages();
    }
  }

  // The update of one row (QVID, ACCOUNTX, then the key columns) with its
  // values in `values`, or "" when nothing in it changes.
  std::string RowUpdate(const std::vector<std::string>& row, std::vector<TUnreadValue>& unreadable,
                        TQVParams& values) {
    const std::string& id = row[0];
    const std::string& accountX = row[1];
    char* end = nullptr;
    const long long qvid = std::strtoll(id.c_str(), &end, 10);
    if (id.empty() || *end != '\0') throw EQuorlenError("A row has no numeric QVID");
    // A wrong key can decrypt to something by chance: card and check fields
    // hold printable ASCII only, and the account's last digits, kept in
    // clear, tell.
    const auto accountMatches = [&](const std::string& plain) {
      return IsPrintableAscii(plain) && (accountX.empty() || Last4(plain) == Last4(accountX));
    };

    std::string assignments;
    for (std::size_t i = 0; i < std::size(kKeyColumns); ++i) {
      const TKeyColumn& column = kKeyColumns[i];
      std::string value = row[2 + i];
      const bool isAccount = i == 0;
      if (!ReEncryptWith(value, from_, to_,
                         isAccount ? std::function<bool(const std::string&)>(accountMatches) : IsPrintableAscii)) {
        if (column.alwaysEncrypted) unreadable.push_back({"", "QVID " + id + " " + column.name});
        continue;
      }
      if (value == row[2 + i]) continue;
      if (!assignments.empty()) assignments += ", ";
      assignments += std::string(column.name) + " = ?";
      values.emplace_back(value);
      if (journal_.sampleRow.empty() && !value.empty()) {
        journal_.sampleRow = std::to_string(qvid);
        journal_.sampleColumn = column.name;
        journal_.sampleValue = value;
      }
    }
    if (assignments.empty()) return {};
    values.emplace_back(qvid);
    return "update QVTRANSACTION set " + assignments + " where QVID = ?";
  }

  // Nothing is committed: the old key is stored again when the new one may
  // have been, and the temporary files go. The journal read back says how
  // far the change got (a failure among the files leaves the one that names
  // every temporary that may have been written).
  void Undo() {
    try {
      TJournal written;
      if (!ReadJournal(written)) {
        // Failed before its journal was written: nothing else was.
        RemoveTemporaries(journal_);
        return;
      }
      Resolve(written, true);
    } catch (const std::exception& error) {
      // The journal stays; the next start repairs what is left.
      TransactLog(true, 0, std::string("ERROR: card-data key change not undone: ") + error.what());
    }
  }

  std::string newKey_;
  TQVEncrypt from_;
  TQVEncrypt to_;
  TEncryptionKey::TProgress progress_;
  TJournal journal_;
  int filesInAll_ = 0;
  int rowsInAll_ = 0;
};

}  // namespace

void SetKeyChangeSources(TKeyChangeSources sources) {
  std::lock_guard<std::mutex> lock(SourcesMutex());
  Sources() = std::move(sources);
}

void SetKeyChangeStageHook(std::function<void(const std::string&)> hook) { StageHook() = std::move(hook); }

std::string LeftBehindText(const std::vector<TUnreadValue>& unreadable, TLeftBehindForm form) {
  // Grouped by file, in the order met; the database's fields by their rows.
  std::vector<std::pair<std::string, int>> files;
  std::vector<std::string> rows;
  for (const TUnreadValue& value : unreadable) {
    if (value.file.empty()) {
      rows.push_back(value.place);
      continue;
    }
    const auto file = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == value.file; });
    if (file == files.end()) {
      files.emplace_back(value.file, 1);
    } else {
      ++file->second;
    }
  }
  const auto plural = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  const bool lines = form == TLeftBehindForm::Lines;
  // One line: "(a, b and 2 more)"; lines: each on its own, the rest counted.
  const auto list = [&](const std::vector<std::string>& names, std::size_t named) {
    std::string text = lines ? ":" : " (";
    for (std::size_t i = 0; i < names.size() && i < named; ++i) text += (lines ? "\n" : i == 0 ? "" : ", ") + names[i];
    if (names.size() > named) text += (lines ? "\nand " : " and ") + std::to_string(names.size() - named) + " more";
    return lines ? text : text + ")";
  };
  std::string text = plural(unreadable.size(), "value", "values") +
                     " could not be read under the previous key and " + (unreadable.size() == 1 ? "was" : "were") +
                     " left as " + (unreadable.size() == 1 ? "it was" : "they were") + ":";
  if (!files.empty()) {
    std::vector<std::string> names;
    for (const auto& [name, count] : files) {
      names.push_back(name + (count > 1 ? " (" + std::to_string(count) + " values)" : std::string()));
    }
    text += (lines ? "\n" : " ") + plural(files.size(), "file", "files") + list(names, kNamedFiles);
  }
  if (!rows.empty()) {
    text += std::string(lines ? "\n" : files.empty() ? " " : "; ") + plural(rows.size(), "card field", "card fields") +
            " of the transaction database" + list(rows, kNamedRows);
  }
  return text;
}

std::string KeyChangeJournalPath() { return JoinPath(QuorlenRoot(), "etc/keychange.journal"); }

TKeyChangeRecovery RecoverKeyChange() {
  TKeyChangeRecovery recovery;
  TJournal journal;
  try {
    recovery.Found = ReadJournal(journal);
    if (recovery.Found) recovery.Text = Resolve(journal, false);
  } catch (const std::exception& error) {
    recovery.Resolved = false;
    recovery.Text = std::string("ERROR: An interrupted card-data key change could not be repaired: ") + error.what() +
                    "; the journal " + KeyChangeJournalPath() + " is kept";
    return recovery;
  }
  const std::vector<std::string> removed = RemoveUnjournalledLeftovers();
  if (removed.empty()) return recovery;
  std::string names;
  for (std::size_t i = 0; i < removed.size() && i < kNamedFiles; ++i) names += (i == 0 ? "" : ", ") + removed[i];
  if (removed.size() > kNamedFiles) names += " and " + std::to_string(removed.size() - kNamedFiles) + " more";
  recovery.Text += std::string(recovery.Found ? "; " : "") +
                   "An interrupted card-data key change was undone: it had written " + FilesText(removed.size()) +
                   " under a new key before its journal and never stored the key; they were removed (" + names + ")";
  recovery.Found = true;
  return recovery;
}

void RecoverKeyChangeAtStartup(const std::function<void(bool isError, const std::string& text)>& trace) {
  const TKeyChangeRecovery recovery = RecoverKeyChange();
  if (!recovery.Found && recovery.Resolved) return;
  if (trace) {
    trace(!recovery.Resolved, recovery.Text);
  } else {
    TransactLog(!recovery.Resolved, 0, recovery.Text);
  }
  if (TSysEventLog* audit = SysEventLog()) audit->LogDataProtectionEvent("", recovery.Text);
}

TCardSample NewestCardsUnder(const std::string& key) {
  constexpr int kSample = 20;
  const TQVEncrypt cipher(key);
  TQVDatabase database;
  database.Exec("select ACCOUNT from QVTRANSACTION where ACCOUNT is not null and trim(ACCOUNT) <> '' "
                "order by QVID desc limit ?",
                {kSample});
  TCardSample sample;
  while (database.Next()) {
    ++sample.Seen;
    std::string plain;
    if (cipher.TryDecryptString(database.Column(1).AsString(), plain) && !plain.empty() && IsPrintableAscii(plain)) {
      ++sample.Readable;
    }
  }
  return sample;
}

std::string KeyChangeBusyReason() {
  std::lock_guard<std::mutex> lock(SourcesMutex());
  return Sources().BusyReason ? Sources().BusyReason() : std::string();
}

bool StoredCardsReadableUnder(const std::string& key) {
  const TCardSample sample = NewestCardsUnder(key);
  return 4 * sample.Readable >= 3 * sample.Seen;
}

bool TEncryptionKey::ChangeKeyAndReEncrypt(const std::string& oldKey, const std::string& newKey,
                                           const TProgress& progress, int& rowsDone,
                                           std::vector<TUnreadValue>* unreadable) {
  rowsDone = 0;
  if (!IsUsableKey(newKey)) {
    Warn(kInvalidKey);
    return false;
  }
  if (const std::string busy = KeyChangeBusyReason(); !busy.empty()) {
    Warn(busy);
    return false;
  }
  if (const TKeyChangeRecovery recovery = RecoverKeyChange(); !recovery.Resolved) {
    Warn(recovery.Text);
    return false;
  }
  std::vector<TUnreadValue> found;
  const bool ok = TKeyChange(oldKey, newKey, progress).Run(rowsDone, found);
  if (unreadable != nullptr) *unreadable = std::move(found);
  return ok;
}

}  // namespace quorlen
