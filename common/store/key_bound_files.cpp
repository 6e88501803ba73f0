#include "common/store/key_bound_files.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/gift_ini.h"
#include "common/system/system_helpers.h"
#include "platform/system_root.h"

namespace quorlen {

namespace fs = std::filesystem;

namespace {

constexpr const char* kColumnSeparator = ",";
constexpr std::size_t kAccountColumn = 9;
constexpr const char* kGiftWebKeys[] = {"WEBPASSWORD", "WEBSESSIONID"};
constexpr const char* kLoyaltyFile = "C:\\FZ\\SV_LOY_TRAN.dat";
// Requests and hold files kept below "History" (answers hold masked numbers only).
constexpr const char* kKeptRequestExtensions[] = {"req", "hld", "inp", "pro", "qvxmlreq", "qvxmlhld", "qvr", "qvhld"};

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
    case TKeyFileLayout::EncryptedLines: {
      const TSpan span = Trimmed(line, 0, line.size());
      const char first = span.length > 0 ? line[span.start] : '\0';
      // A request as its client wrote it: quoted comma-separated or XML.
      if (first == '<' || (first == '"' && line[span.start + span.length - 1] == '"')) return {};
      return span;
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

bool HasKeptRequestExtension(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string extension = name.substr(dot + 1);
  return std::any_of(std::begin(kKeptRequestExtensions), std::end(kKeptRequestExtensions),
                     [&](const char* kept) { return ::strcasecmp(kept, extension.c_str()) == 0; });
}

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error));
}

void AddIfPresent(std::vector<TKeyBoundFile>& files, const std::string& path, TKeyFileLayout layout) {
  if (!IsRegularFile(path)) return;
  const bool listed =
      std::any_of(files.begin(), files.end(), [&](const TKeyBoundFile& file) { return file.path == path; });
  if (!listed) files.push_back({path, layout});
}

enum class TEntryKind { File, Folder };

// The regular files or the folders of a folder (links are not followed), sorted.
std::vector<std::string> EntriesOf(const std::string& folder, TEntryKind kind) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const bool wanted = kind == TEntryKind::File ? it->is_regular_file(error) : it->is_directory(error);
    if (wanted && !it->is_symlink(error)) names.push_back(it->path().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string ReEncryptFileContent(const std::string& content, TKeyFileLayout layout, const std::string& fileName,
                                 const TQVEncrypt& from, const TQVEncrypt& to, TUnreadableValues& unreadable) {
  std::string result;
  result.reserve(content.size());
  std::size_t start = 0;
  int number = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    const std::size_t next = end == std::string::npos ? content.size() : end + 1;
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    ++number;
    const TSpan span = ValueSpan(line, layout);
    if (span.length > 0) {
      std::string value = line.substr(span.start, span.length);
      // The record's column holds an account number: printable ASCII only.
      const auto accept = layout == TKeyFileLayout::RecordColumn9 ? IsPrintableAscii : nullptr;
      if (ReEncryptWith(value, from, to, accept)) {
        line.replace(span.start, span.length, value);
      } else {
        unreadable.push_back(fileName + " line " + std::to_string(number));
      }
    }
    result += line;
    result.append(content, end, next - end);
    start = next;
  }
  return result;
}

std::vector<TKeyBoundFile> KeyBoundFiles(const std::vector<std::string>& transactionFolders) {
  std::vector<TKeyBoundFile> files;
  const std::string install = InstallDir();
  AddIfPresent(files, MapPath(JoinPath(install, "Offline\\Offline.req")), TKeyFileLayout::EncryptedLines);
  AddIfPresent(files, MapPath(JoinPath(install, "LocalTran\\offline.req")), TKeyFileLayout::EncryptedLines);
  for (const std::string& folder : transactionFolders) {
    AddIfPresent(files, MapPath(JoinPath(folder, "OFFLINE.err")), TKeyFileLayout::EncryptedLines);
  }

  TGiftIni gift;
  if (!gift.FileName().empty()) AddIfPresent(files, MapPath(gift.FileName()), TKeyFileLayout::GiftWebValues);

  const std::string loyalty = MapPath(kLoyaltyFile);
  const std::string loyaltyName = fs::path(loyalty).filename().string();
  for (const std::string& path : EntriesOf(fs::path(loyalty).parent_path().string(), TEntryKind::File)) {
    const std::string name = fs::path(path).filename().string();
    if (::strncasecmp(name.c_str(), loyaltyName.c_str(), loyaltyName.size()) == 0) {
      AddIfPresent(files, path, TKeyFileLayout::RecordColumn9);
    }
  }

  for (const std::string& dated : EntriesOf(MapPath(JoinPath(install, "History")), TEntryKind::Folder)) {
    for (const std::string& path : EntriesOf(dated, TEntryKind::File)) {
      if (HasKeptRequestExtension(fs::path(path).filename().string())) {
        AddIfPresent(files, path, TKeyFileLayout::EncryptedLines);
      }
    }
  }
  return files;
}

}  // namespace quorlen
