/*
 * Keeps pending offline requests in one text file, one encrypted request per line. Appending
 * encrypts the new lines first, then reads the file whole, adds them at its end and writes
 * everything back in one step; a failure on the way raises. Reading either returns the stored text
 * as it stands, which needs no key, or decrypts it line by line.
 */
#include "server/processing/offline_requests.h"

#include "common/crypto/qv_encrypt.h"
#include "common/base/qv_exception.h"
#include "common/system/system_helpers.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kOfflineFolder = "Offline";
constexpr const char* kOfflineFile = "Offline.req";
constexpr const char* kLineEnd = "\r\n";

// A closing line end adds no empty last line: "A\r\nB\r\n" gives "A" and "B". Blank lines inside
// the text do come back, so both readers skip them.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < bytes.size()) {
    auto end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string OfflineRequestFilePath() {
  return MapPath(JoinPath(JoinPath(InstallDir(), kOfflineFolder), kOfflineFile));
}

void AppendOfflineRequestLine(const std::string& line) { AppendOfflineRequestLines({line}); }

void AppendOfflineRequestLines(const std::vector<std::string>& lines) {
  const TQVEncrypt cipher;
  std::string added;
  for (const std::string& line : lines) {
    const std::string encrypted = cipher.EncryptString(line);
    if (encrypted.empty()) throw EQuorlenError("Unable to encrypt the offline request");
    added += encrypted + kLineEnd;
  }
  const std::string path = OfflineRequestFilePath();
  ForceDirectories(MapPath(JoinPath(InstallDir(), kOfflineFolder)));
  std::string bytes;
  // Going on after a failed read would replace the stored requests with the new ones alone.
  if (FileExists(path) && !ReadWholeFile(path, bytes)) {
    throw EQuorlenError("Unable to read " + path);
  }
  // A last line without its end is closed first, or the next ciphertext would run into it and form
  // one unreadable line.
  if (!bytes.empty() && bytes.back() != '\n') bytes += kLineEnd;
  bytes += added;
  // Encrypted; read back by whichever member of the root's group runs the server next.
  if (!WriteFileAtomic(path, bytes, kGroupWriteFileMode)) throw EQuorlenError("Unable to write " + path);
}

bool ReadStoredOfflineLines(std::vector<std::string>& stored) {
  stored.clear();
  std::string bytes;
  if (!ReadWholeFile(OfflineRequestFilePath(), bytes)) return false;
  for (std::string& line : SplitLines(bytes)) {
    if (!line.empty()) stored.push_back(std::move(line));
  }
  return true;
}

bool ReadOfflineRequestLines(std::vector<std::string>& lines) {
  lines.clear();
  std::string bytes;
  if (!ReadWholeFile(OfflineRequestFilePath(), bytes)) return false;
  const TQVEncrypt encryption;
  bool all = true;
  for (const std::string& stored : SplitLines(bytes)) {
    if (stored.empty()) continue;
    std::string plain;
    if (encryption.TryDecryptString(stored, plain)) {
      lines.push_back(std::move(plain));
    } else {
      // Of three lines with a bad second one, the caller gets two and false.
      all = false;
    }
  }
  return all;
}

}  // namespace quorlen
