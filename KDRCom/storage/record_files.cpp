/*
 * Reads CR LF record files backwards and turns record text into fields, card brands, masked
 * accounts and scrambled values. Opening a file for reading loads all of it into memory, and the
 * record walks work on that copy, so what is appended later shows only after another OpenFile. A
 * walk from the newest record needs OpenFile, then MoveFilePointer to the end, then
 * GetRecordFromEnd until it returns a negative code. Most operations run guarded: an exception is
 * logged and the caller gets the result built so far.
 */
#include "KDRCom/storage/record_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "KDRCom/storage/error_log.h"
#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/crypto/key_material.h"
#include "linkservers/support/leading_integer.h"
#include "linkservers/support/record_texts.h"
#include "platform/clock.h"
#include "platform/error_info.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// Failures are negative and success is 0. kOpenFailed also answers a pointer move or record read
// with no file open, and a history move that did not happen.
constexpr int kBadSharing = -1005;
constexpr int kBadAccess = -1006;
constexpr int kOpenFailed = -1007;
constexpr int kBeforeFirstRecord = -2;

// Card brands by the number at the start of the account: the first `Digits`
// characters read as a number between Low and High. The first row that holds wins.
struct TBrandRange {
  int Digits;
  int Low;
  int High;
  const char* Brand;
};

// An account starting 6011 fails the two-digit rows with 60 and matches the four-digit DIS row.
constexpr TBrandRange kBrandRanges[] = {
    {2, 50, 55, "MAS"},     {1, 4, 4, "VIS"},       {2, 34, 34, "AMX"},     {2, 37, 37, "AMX"},
    {4, 6011, 6011, "DIS"}, {3, 650, 650, "DIS"},   {3, 300, 305, "DIN"},   {2, 36, 36, "DIN"},
    {2, 38, 38, "DIN"},     {4, 3528, 3589, "JCB"},
};

// The position of the card and check file's transaction type name.
constexpr int kCardTypePosition = 1;

// The last character before the final CR LF; 0 for an empty file.
int EndPosition(const std::string& contents) {
  // For "AB\r\n" this is 2, the CR itself, which WalkBack drops.
  return contents.empty() ? 0 : static_cast<int>(contents.size()) - 2;
}

// The record in which `position` lies, from its start up to the position;
// leaves the position before that record (on its line end).
std::string WalkBack(const std::string& contents, int& position) {
  // Characters are gathered last to first and turned round at the end. In "A\r\nB\r\n" a walk from
  // 4 gives "B" and leaves 1, the CR of the first record; the next gives "A" and leaves -1.
  std::string reversed;
  while (position >= 0) {
    // An empty file starts at position 0 with no character there, so it yields one empty record
    // before the walk ends.
    const bool inside = position < static_cast<int>(contents.size());
    const char c = inside ? contents[static_cast<std::size_t>(position)] : '\0';
    --position;
    if (c == '\n') break;
    if (inside && c != '\r') reversed += c;
  }
  return std::string(reversed.rbegin(), reversed.rend());
}

bool ReadAll(int fd, std::string& contents) {
  contents.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt the read before any data arrives; the same read is then tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    contents.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

CFiles::~CFiles() { CloseFile(); }

int CFiles::OpenFile(int access, int sharing) {
  int flags = 0;
  switch (access) {
    case kRead:
      flags = O_RDONLY;
      break;
    case kWrite:
      flags = O_WRONLY;
      break;
    case kReadWrite:
      flags = O_RDWR;
      break;
    default:
      return kBadAccess;
  }
  // Both arguments are checked before CloseFile runs, so a refused call leaves an already open
  // file, its contents and its position untouched.
  if (sharing < 551 || sharing > 555) return kBadSharing;
  int result = 0;
  RunGuarded("CFiles::OpenFile", [&] {
    // Releases the earlier descriptor before fd_ is overwritten and puts the position back to 0.
    CloseFile();
    fd_ = OpenFileSafely(MapPath(path_), flags, TFileMode{kGroupWriteFileMode}, kCreateWhenMissing);
    if (fd_ < 0) {
      result = kOpenFailed;
      return;
    }
    // A file opened for writing only has no contents to walk.
    if (access != kWrite && !ReadAll(fd_, contents_)) contents_.clear();
  });
  return result;
}

int CFiles::MoveFilePointer(int where) {
  if (fd_ < 0) return kOpenFailed;
  const bool end = where == kEnd;
  ::lseek(fd_, 0, end ? SEEK_END : SEEK_SET);
  // Only kEnd selects the end; any other value means the start.
  position_ = end ? EndPosition(contents_) : 0;
  return 0;
}

int CFiles::GetRecordFromEnd(std::string& record) {
  record.clear();
  if (fd_ < 0) return kOpenFailed;
  // The walk has passed the first record. This code, not an empty record, marks the end, since a
  // blank line also gives an empty record.
  if (position_ < 0) return kBeforeFirstRecord;
  RunGuarded("CFiles::GetRecordFromEnd", [&] { record = WalkBack(contents_, position_); });
  return 0;
}

int CFiles::GetLastRecord(std::string& record) {
  record.clear();
  if (fd_ < 0) return kOpenFailed;
  RunGuarded("CFiles::GetLastRecord", [&] {
    // A local position keeps a walk in progress with GetRecordFromEnd where it was.
    int position = EndPosition(contents_);
    record = WalkBack(contents_, position);
  });
  return 0;
}

int CFiles::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  contents_.clear();
  contents_.shrink_to_fit();
  position_ = 0;
  return 0;
}

int CFiles::CreateHistory() {
  int result = 0;
  RunGuarded("CFiles::CreateHistory", [&] {
    std::string historyName;
    int error = 0;
    switch (RollToHistoryName(path_, historyName, error)) {
      case TRollResult::Rolled:
      // Having no file to move counts as success.
      case TRollResult::NoFile:
        return;
      case TRollResult::NameTaken:
        // Set before the throw, because the guard logs the exception and swallows it; the caller
        // learns of the failure only through this code.
        result = kOpenFailed;
        throw EQuorlenError(historyName + " exists already; the file stays as it is");
      case TRollResult::MoveFailed:
        result = kOpenFailed;
        throw EQuorlenError("Cannot move the file to " + historyName + ": " + SystemErrorMessage(error));
    }
  });
  return result;
}

std::string CFiles::GetCCType(const std::string& account) {
  std::string brand = "999";
  RunGuarded("CFiles::GetCCType", [&] {
    // Short or already masked accounts keep "999", as do those no row matches.
    if (account.size() < 13 || account[0] == 'X') return;
    for (const TBrandRange& range : kBrandRanges) {
      const std::int32_t prefix = LeadingIntegerOrZero(account.substr(0, static_cast<std::size_t>(range.Digits)));
      if (prefix >= range.Low && prefix <= range.High) {
        brand = range.Brand;
        return;
      }
    }
  });
  return brand;
}

std::string CFiles::XAccountNumber(const std::string& account) {
  std::string masked;
  // The qualified name reaches the free function; unqualified, the method would call itself.
  RunGuarded("CFiles::XAccountNumber", [&] { masked = quorlen::XAccountNumber(account); });
  return masked;
}

std::string CFiles::IntToHex(unsigned value, int width) {
  std::string hex = fmt::format("{:X}", value);
  // The width is a minimum: 10 at width 2 gives "0A", while a longer value is never cut.
  if (static_cast<int>(hex.size()) < width) hex.insert(0, static_cast<std::size_t>(width) - hex.size(), '0');
  return hex;
}

std::string CFiles::BasicEncrypt(const std::string& text) {
  std::string scrambled;
  RunGuarded("CFiles::BasicEncrypt", [&] {
    const std::string key = RecordScrambleKey();
    // The key positions run 0, 1, ..., n, then 1, ..., n again; position n,
    // one past the key's last character, contributes 0.
    std::size_t position = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // With a three-character key the positions run 0, 1, 2, 3, 1, 2, 3, so the first key
      // character is used once only.
      if (i > 0 && ++position > key.size()) position = 1;
      const unsigned char keyByte = position < key.size() ? static_cast<unsigned char>(key[position]) : 0;
      // Width 2 gives every byte exactly two digits, so the result is twice as long as the text.
      scrambled += IntToHex(static_cast<unsigned char>(text[i]) ^ keyByte, 2);
    }
  });
  return scrambled;
}

std::string CFiles::GetLocalDateForTranFile() {
  const LocalDateTime now = LocalNow();
  // Here too the width is a minimum, so a four-digit year keeps all its digits.
  return fmt::format("{:02}{:02}{:02}", now.year, now.month, now.day);
}

std::string CFiles::GetLocalTimeForTranFile() {
  const LocalDateTime now = LocalNow();
  return fmt::format("{:02}{:02}{:02}", now.hour, now.minute, now.second);
}

std::string CFiles::FieldFromRecord(const std::string& record, int position, const std::string& operation) {
  std::string field;
  RunGuarded(operation, [&] {
    std::size_t start = 0;
    // Positions count from 0. In "a,b,c" position 1 skips one comma, starts at 2 and gives "b". A
    // record with too few commas gives an empty field, the same as a field that is present but
    // blank.
    for (int commas = 0; commas < position; ++commas) {
      start = record.find(',', start);
      if (start == std::string::npos) return;
      ++start;
    }
    // For the last field find returns npos, and the huge length that results makes substr run to
    // the record's end.
    field = record.substr(start, record.find(',', start) - start);
  });
  return field;
}

CC_CHTranFile::CC_CHTranFile() : TBatchRecordFile(TwlCardFile) {}

std::string CC_CHTranFile::GetTransTypeFromRecord(const std::string& record) {
  std::string type = Field(record, kCardTypePosition, "GetTransTypeFromRecord");
  // Drops one trailing blank at most; further blanks stay.
  if (!type.empty() && type.back() == ' ') type.pop_back();
  return type;
}

CADM_BALTranFile::CADM_BALTranFile() : CFiles(TwlAdminFile) {}

CDC_TRANSFile::CDC_TRANSFile() : TBatchRecordFile(TwlDebitFile) {}

}  // namespace quorlen
