#include "common/store/key_bound_files.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <system_error>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/gift_ini.h"
#include "common/store/call_journal.h"
#include "common/store/link_row_writers.h"
#include "common/store/row_spool.h"
#include "common/system/system_helpers.h"
#include "platform/system_root.h"

namespace quorlen {

namespace fs = std::filesystem;

namespace {

constexpr const char* kColumnSeparator = ",";
constexpr std::size_t kAccountColumn = 9;
constexpr const char* kGiftWebKeys[] = {"WEBPASSWORD", "WEBSESSIONID"};
constexpr const char* kLoyaltyFile = "C:\\FZ\\SV_LOY_TRAN.dat";
constexpr const char* kOfflineFolder = "Offline";
constexpr const char* kOfflineErrorFile = "OFFLINE.err";
// Where the server replays offline files, and the error files of its replays.
constexpr const char* kReplayFolder = "LocalTran";
constexpr const char* kReplayErrorExtensions[] = {"err"};
// The originals approved offline (pre-authorisations, sales, returns) and the
// approvals their replays got.
constexpr const char* kOfflineApprovalsFile = "Offline.rec";
// The offline file and the error files an operator may keep beside it there.
constexpr const char* kOfflineExtensions[] = {"req", "err"};
// The requests the terminal writes encrypted (its request kinds of the
// submission code); what waits of them in a transaction folder when the key
// changes is read by the server only after it (a test of the submission code
// holds this list to the terminal's table).
constexpr const char* kTerminalEncryptedExtensions[] = {"req", "qvr"};
constexpr const char* kSpooledRowSuffix = ".row";
// The server's copies of calls a link server ended in, a folder a link (and
// their damaged ones' quarantine) below this one.
constexpr const char* kLostCallsFolder = "Lost calls";
// The converter's backups of the old history files, one folder a release
// below this one, each "<name>.enc_<extension>".
constexpr const char* kBackupFolder = "Backup";
constexpr const char* kEncryptedBackupMark = ".enc_";
// Not kept content: a file a stop left to be kept (in clear until the next
// start keeps it) and the unfinished copy of one.
constexpr const char* kNotKeptSuffixes[] = {".taken", ".unfinished", kKeyChangeTemporarySuffix};
// Of the pieces of a one-piece kept file, at least this share of bytes is
// text (printable ASCII, tab, line ends): a wrong key's noise nearly never.
constexpr std::size_t kTextShareNumerator = 3, kTextShareDenominator = 4;

// A value's span within a line: the text without surrounding blanks.
struct TSpan {
  std::size_t start = 0;
  std::size_t length = 0;
};

TSpan Trimmed(const std::string& line, std::size_t start, std::size_t end) {
  while (start < end && (line[start] == ' ' || line[start] == '\t' || line[start] == '\r')) ++start;
  while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
  return {start, end - start};
}

// The span of the line's value under the layout; length 0 when it holds none.
TSpan ValueSpan(const std::string& line, TKeyFileLayout layout) {
  switch (layout) {
    case TKeyFileLayout::EncryptedStream:
      return {};
    case TKeyFileLayout::EncryptedLines:
    case TKeyFileLayout::KeptContent: {
      if (IsClientClearLine(line)) return {};
      return Trimmed(line, 0, line.size());
    }
    case TKeyFileLayout::RecordColumn9: {
      std::size_t start = 0;
      for (std::size_t column = 1; column < kAccountColumn; ++column) {
        start = line.find(kColumnSeparator, start);
        if (start == std::string::npos) return {};
        ++start;
      }
      std::size_t end = line.find(kColumnSeparator, start);
      if (end == std::string::npos) end = line.size();
      return Trimmed(line, start, end);
    }
    case TKeyFileLayout::GiftWebValues: {
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos) return {};
      const TSpan key = Trimmed(line, 0, equals);
      const std::string name = line.substr(key.start, key.length);
      for (const char* web : kGiftWebKeys) {
        if (::strcasecmp(web, name.c_str()) == 0) return Trimmed(line, equals + 1, line.size());
      }
      return {};
    }
  }
  return {};
}

// One line of a content: its text and the line end after it.
struct TLine {
  std::string text;
  std::size_t end = 0;   // where its line end starts
  std::size_t next = 0;  // where the next line starts
};

std::vector<TLine> LinesOf(const std::string& content) {
  std::vector<TLine> lines;
  for (std::size_t start = 0; start < content.size();) {
    std::size_t end = content.find('\n', start);
    const std::size_t next = end == std::string::npos ? content.size() : end + 1;
    if (end == std::string::npos) end = content.size();
    lines.push_back({content.substr(start, end - start), end, next});
    start = next;
  }
  return lines;
}

// The content again with each line's text replaced, its line ends as they were.
std::string Joined(const std::string& content, const std::vector<TLine>& lines) {
  std::string result;
  result.reserve(content.size());
  for (const TLine& line : lines) {
    result += line.text;
    result.append(content, line.end, line.next - line.end);
  }
  return result;
}

std::string WithoutLineEnds(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
  return text;
}

// A request line or a request written whole: text, line ends allowed.
bool IsRequestText(const std::string& plain) { return IsPlausibleText(WithoutLineEnds(plain)); }

bool IsMostlyText(const std::string& plain) {
  const std::size_t text = static_cast<std::size_t>(std::count_if(plain.begin(), plain.end(), [](char c) {
    return (c >= ' ' && c <= '~') || c == '\t' || c == '\r' || c == '\n';
  }));
  return text * kTextShareDenominator >= plain.size() * kTextShareNumerator;
}

// The value at `span` of the text re-encrypted in place; false, the text
// untouched, when it does not decrypt to what `accept` takes.
bool ReEncryptSpan(std::string& text, const TSpan& span, const TQVEncrypt& from, const TQVEncrypt& to,
                   const std::function<bool(const std::string&)>& accept) {
  std::string value = text.substr(span.start, span.length);
  if (!ReEncryptWith(value, from, to, accept)) return false;
  text.replace(span.start, span.length, value);
  return true;
}

// The values of the lines re-encrypted each alone; a value that does not
// decrypt to what `accept` takes stays and is named when `name` is set.
std::vector<TLine> ReEncryptEachValue(std::vector<TLine> lines, TKeyFileLayout layout, const TQVEncrypt& from,
                                      const TQVEncrypt& to, const std::function<bool(const std::string&)>& accept,
                                      const std::string& file, bool name, TUnreadableValues& unreadable) {
  int number = 0;
  for (TLine& line : lines) {
    ++number;
    const TSpan span = ValueSpan(line.text, layout);
    if (span.length > 0 && !ReEncryptSpan(line.text, span, from, to, accept) && name) {
      unreadable.push_back({file, "line " + std::to_string(number)});
    }
  }
  return lines;
}

// A kept request that was itself lines under the key (a request file the
// terminal or the offline file wrote, kept whole): those lines move too.
std::string ReEncryptInner(const std::string& plain, const TQVEncrypt& from, const TQVEncrypt& to,
                           const std::string& file, TUnreadableValues& unreadable) {
  std::vector<TLine> lines = LinesOf(plain);
  int number = 0;
  for (TLine& line : lines) {
    ++number;
    if (!LooksEncrypted(line.text)) continue;
    if (!ReEncryptSpan(line.text, Trimmed(line.text, 0, line.text.size()), from, to, IsRequestText)) {
      unreadable.push_back({file, "line " + std::to_string(number) + " of the request kept in it"});
    }
  }
  return Joined(plain, lines);
}

// Kept content: every piece decrypts under the old key, or the file stays
// whole as it is and is named.
std::string ReEncryptKept(const std::string& content, const TKeyBoundFile& file, const TQVEncrypt& from,
                          const TQVEncrypt& to, TUnreadableValues& unreadable) {
  std::vector<TLine> lines = LinesOf(content);
  std::vector<std::size_t> values;
  std::size_t encrypted = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].text.find_first_not_of(" \t\r") == std::string::npos) continue;
    values.push_back(i);
    if (LooksEncrypted(lines[i].text)) ++encrypted;
  }
  // Nothing encrypted in it: an answer or other file kept as it is.
  if (encrypted == 0) return content;
  const auto leftAsItIs = [&](const std::string& why) {
    if (file.kind->everyValueEncrypted) unreadable.push_back({file.path, why});
    return content;
  };
  if (encrypted < values.size()) return leftAsItIs("the whole file: not every line of it is encrypted");
  std::vector<std::string> pieces;
  for (const std::size_t i : values) {
    const TSpan span = Trimmed(lines[i].text, 0, lines[i].text.size());
    std::string plain;
    if (!from.TryDecryptString(lines[i].text.substr(span.start, span.length), plain)) {
      return leftAsItIs("the whole file: line " + std::to_string(i + 1) + " does not decrypt");
    }
    pieces.push_back(std::move(plain));
  }
  // Several pieces that all pass the cipher's check are no chance; one alone
  // must also read as text, as every request kept whole does.
  if (pieces.size() == 1 && !IsMostlyText(pieces[0])) {
    return leftAsItIs("the whole file: it does not read as a request under the old key");
  }
  for (std::size_t k = 0; k < values.size(); ++k) {
    TLine& line = lines[values[k]];
    const TSpan span = Trimmed(line.text, 0, line.text.size());
    const std::string piece =
        values.size() == 1 ? ReEncryptInner(pieces[k], from, to, file.path, unreadable) : pieces[k];
    const std::string again = to.EncryptString(piece);
    if (again.empty()) throw EQuorlenError("A kept piece of " + file.path + " could not be encrypted under the new key");
    line.text.replace(span.start, span.length, again);
  }
  return Joined(content, lines);
}

// A stream: its plain bytes must read as text (a history file's lines), as
// a wrong key's noise never does.
std::string ReEncryptStream(const std::string& content, const TKeyBoundFile& file, const TQVEncrypt& from,
                            const TQVEncrypt& to, TUnreadableValues& unreadable) {
  std::string plain;
  if (!from.TryDecryptStream(content, plain) || !IsMostlyText(plain)) {
    if (file.kind->everyValueEncrypted) unreadable.push_back({file.path, "the whole file: it does not decrypt"});
    return content;
  }
  const std::string again = to.EncryptStream(plain);
  if (again.empty()) throw EQuorlenError(file.path + " could not be encrypted under the new key");
  return again;
}

bool HasExtension(const std::string& path, const char* const* begin, const char* const* end) {
  const std::string name = fs::path(path).filename().string();
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string extension = name.substr(dot + 1);
  return std::any_of(begin, end, [&](const char* wanted) { return ::strcasecmp(wanted, extension.c_str()) == 0; });
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error));
}

void AddIfPresent(std::vector<std::string>& paths, const std::string& path) {
  if (IsRegularFile(path)) paths.push_back(path);
}

enum class TEntryKind { File, Folder };

// The regular files or the folders of a folder (links are not followed), sorted.
std::vector<std::string> EntriesOf(const std::string& folder, TEntryKind kind) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_symlink(error)) continue;
    const bool wanted = kind == TEntryKind::File ? it->is_regular_file(error) : it->is_directory(error);
    if (wanted) names.push_back(it->path().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The data folders whose spool, journal and quarantine hold rows under the
// key: the server's and each link server's.
std::vector<std::string> RowDataFolders() {
  return {InstallDir(), LinkServerFolder(TLinkServer::KdrCom), LinkServerFolder(TLinkServer::FennickCom)};
}

void FindOfflineFiles(const TKeyFileFolders&, std::vector<std::string>& paths) {
  for (const std::string& path :
       EntriesOf(MapPath(JoinPath(InstallDir(), kOfflineFolder)), TEntryKind::File)) {
    if (HasExtension(path, std::begin(kOfflineExtensions), std::end(kOfflineExtensions))) paths.push_back(path);
  }
}

void FindOfflineErrorFiles(const TKeyFileFolders& folders, std::vector<std::string>& paths) {
  for (const std::string& folder : folders.transactionFolders) AddIfPresent(paths, MapPath(JoinPath(folder, kOfflineErrorFile)));
  // Every replay the server feeds back there keeps its lines not approved
  // in an ".err" file of its own name.
  // The folder is among the polled ones, so its OFFLINE.err may be named
  // already, under another spelling of its path: one file, re-encrypted once.
  const std::size_t named = paths.size();
  for (const std::string& path : EntriesOf(MapPath(JoinPath(InstallDir(), kReplayFolder)), TEntryKind::File)) {
    if (!HasExtension(path, std::begin(kReplayErrorExtensions), std::end(kReplayErrorExtensions))) continue;
    std::error_code error;
    if (std::none_of(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(named),
                     [&](const std::string& other) { return fs::equivalent(other, path, error); })) {
      paths.push_back(path);
    }
  }
}

void FindOfflineApprovals(const TKeyFileFolders&, std::vector<std::string>& paths) {
  AddIfPresent(paths, MapPath(JoinPath(JoinPath(InstallDir(), kOfflineFolder), kOfflineApprovalsFile)));
}

void FindWaitingRequests(const TKeyFileFolders& folders, std::vector<std::string>& paths) {
  for (const std::string& folder : folders.transactionFolders) {
    for (const std::string& path : EntriesOf(MapPath(folder), TEntryKind::File)) {
      if (HasExtension(path, std::begin(kTerminalEncryptedExtensions), std::end(kTerminalEncryptedExtensions))) {
        paths.push_back(path);
      }
    }
  }
}

void FindGiftSettings(const TKeyFileFolders&, std::vector<std::string>& paths) {
  TGiftIni gift;
  if (!gift.FileName().empty()) AddIfPresent(paths, MapPath(gift.FileName()));
}

void FindLoyaltyRecords(const TKeyFileFolders&, std::vector<std::string>& paths) {
  const std::string loyalty = MapPath(kLoyaltyFile);
  const std::string loyaltyName = fs::path(loyalty).filename().string();
  for (const std::string& path : EntriesOf(fs::path(loyalty).parent_path().string(), TEntryKind::File)) {
    const std::string name = fs::path(path).filename().string();
    // The record file and its rolled-over ones, not a key change's temporary of one.
    if (::strncasecmp(name.c_str(), loyaltyName.c_str(), loyaltyName.size()) == 0 &&
        !EndsWith(path, kKeyChangeTemporarySuffix)) {
      paths.push_back(path);
    }
  }
}

void FindKeptBelowHistory(const TKeyFileFolders&, std::vector<std::string>& paths) {
  for (const std::string& dated : EntriesOf(MapPath(JoinPath(InstallDir(), "History")), TEntryKind::Folder)) {
    for (const std::string& path : EntriesOf(dated, TEntryKind::File)) {
      if (std::none_of(std::begin(kNotKeptSuffixes), std::end(kNotKeptSuffixes),
                       [&](const char* suffix) { return EndsWith(path, suffix); })) {
        paths.push_back(path);
      }
    }
  }
}

void FindRowsIn(const std::string& folder, std::vector<std::string>& paths) {
  for (const std::string& path : EntriesOf(folder, TEntryKind::File)) {
    if (EndsWith(path, kSpooledRowSuffix)) paths.push_back(path);
  }
}

void FindSpooledRows(const TKeyFileFolders&, std::vector<std::string>& paths) {
  for (const std::string& data : RowDataFolders()) FindRowsIn(SpoolFolderOf(data), paths);
}

void FindJournalEntries(const TKeyFileFolders&, std::vector<std::string>& paths) {
  for (const std::string& data : RowDataFolders()) FindRowsIn(JournalFolderOf(data), paths);
}

void FindLostCallCopies(const TKeyFileFolders&, std::vector<std::string>& paths) {
  for (const std::string& folder : EntriesOf(MapPath(JoinPath(InstallDir(), kLostCallsFolder)), TEntryKind::Folder)) {
    FindRowsIn(folder, paths);
  }
}

void FindHistoryBackups(const TKeyFileFolders&, std::vector<std::string>& paths) {
  const std::string backup = MapPath(JoinPath(InstallDir(), kBackupFolder));
  std::vector<std::string> folders = EntriesOf(backup, TEntryKind::Folder);
  folders.insert(folders.begin(), backup);
  for (const std::string& folder : folders) {
    for (const std::string& path : EntriesOf(folder, TEntryKind::File)) {
      if (fs::path(path).filename().string().find(kEncryptedBackupMark) != std::string::npos &&
          !EndsWith(path, kKeyChangeTemporarySuffix)) {
        paths.push_back(path);
      }
    }
  }
}

void FindQuarantined(const TKeyFileFolders&, std::vector<std::string>& paths) {
  for (const std::string& data : RowDataFolders()) {
    for (const std::string& path : EntriesOf(QuarantineFolderOf(SpoolFolderOf(data)), TEntryKind::File)) {
      if (!EndsWith(path, kKeyChangeTemporarySuffix)) paths.push_back(path);
    }
  }
}

}  // namespace

const std::vector<TKeptFileKind>& KeptFileKinds() {
  static const std::vector<TKeptFileKind> kinds = {
      {"offline request file", TKeyFileLayout::EncryptedLines, true, FindOfflineFiles},
      {"OFFLINE error file", TKeyFileLayout::EncryptedLines, true, FindOfflineErrorFiles},
      {"record of the originals approved offline", TKeyFileLayout::EncryptedLines, true,
       FindOfflineApprovals},
      {"request waiting in a transaction folder", TKeyFileLayout::EncryptedLines, false, FindWaitingRequests},
      {"gift-card web settings", TKeyFileLayout::GiftWebValues, true, FindGiftSettings},
      {"gift-card record file", TKeyFileLayout::RecordColumn9, true, FindLoyaltyRecords},
      {"request kept below History", TKeyFileLayout::KeptContent, true, FindKeptBelowHistory},
      {"spooled row", TKeyFileLayout::KeptContent, true, FindSpooledRows},
      {"journal entry of a call in flight", TKeyFileLayout::KeptContent, true, FindJournalEntries},
      {"damaged spooled row or journal entry set aside", TKeyFileLayout::KeptContent, true, FindQuarantined},
      {"server's copy of a call a link server ended in", TKeyFileLayout::KeptContent, true, FindLostCallCopies},
      {"encrypted backup of a history file", TKeyFileLayout::EncryptedStream, true, FindHistoryBackups},
  };
  return kinds;
}

bool IsClientClearLine(const std::string& line) {
  const TSpan span = Trimmed(line, 0, line.size());
  const char first = span.length > 0 ? line[span.start] : '\0';
  return first == '<' || (first == '"' && span.length > 1 && line[span.start + span.length - 1] == '"');
}

bool LooksEncrypted(const std::string& line) {
  const TSpan span = Trimmed(line, 0, line.size());
  const std::string text = line.substr(span.start, span.length);
  if (text.size() < 24 || text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      if (i + 2 < text.size()) return false;
      ++padding;
    } else if (padding > 0 || !(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/')) {
      return false;
    }
  }
  const std::size_t bytes = text.size() / 4 * 3 - padding;
  return bytes % TQVEncrypt::BlockSize == 0 && bytes >= 2 * TQVEncrypt::BlockSize;
}

std::string ReEncryptFileContent(const std::string& content, const TKeyBoundFile& file, const TQVEncrypt& from,
                                 const TQVEncrypt& to, TUnreadableValues& unreadable) {
  const TKeyFileLayout layout = file.kind->layout;
  if (layout == TKeyFileLayout::KeptContent) return ReEncryptKept(content, file, from, to, unreadable);
  if (layout == TKeyFileLayout::EncryptedStream) return ReEncryptStream(content, file, from, to, unreadable);
  std::function<bool(const std::string&)> accept;
  // The record's column holds an account number: printable ASCII only.
  if (layout == TKeyFileLayout::RecordColumn9) accept = IsPrintableAscii;
  if (layout == TKeyFileLayout::EncryptedLines) accept = IsRequestText;
  return Joined(content, ReEncryptEachValue(LinesOf(content), layout, from, to, accept, file.path,
                                            file.kind->everyValueEncrypted, unreadable));
}

std::vector<TKeyBoundFile> KeyBoundFiles(const std::vector<std::string>& transactionFolders) {
  const TKeyFileFolders folders{transactionFolders};
  std::vector<TKeyBoundFile> files;
  for (const TKeptFileKind& kind : KeptFileKinds()) {
    std::vector<std::string> paths;
    kind.find(folders, paths);
    for (const std::string& path : paths) {
      const bool listed =
          std::any_of(files.begin(), files.end(), [&](const TKeyBoundFile& file) { return file.path == path; });
      if (!listed && IsRegularFile(path)) files.push_back({path, &kind});
    }
  }
  return files;
}

}  // namespace quorlen
