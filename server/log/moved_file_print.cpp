#include "server/log/moved_file_print.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <optional>

#include "common/crypto/key_unavailable.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/key_bound_files.h"
#include "platform/system_root.h"
#include "server/intake/intake_text.h"
#include "common/system/security_service.h"

namespace quorlen {

namespace {

// A kept request that was itself lines under the key (the terminal's request
// or an offline file, kept whole): shown with those lines read too.
std::string ReadInner(const std::string& clear, const TQVEncrypt& cipher) {
  std::string shown;
  bool any = false;
  for (std::size_t start = 0; start < clear.size();) {
    std::size_t end = clear.find('\n', start);
    const std::size_t next = end == std::string::npos ? clear.size() : end + 1;
    if (end == std::string::npos) end = clear.size();
    std::string line = clear.substr(start, end - start);
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.pop_back();
    std::string inner;
    if (LooksEncrypted(line) && cipher.TryDecryptString(line, inner)) {
      any = true;
      line = inner;
    }
    shown += line + (cr ? "\r" : "") + clear.substr(end, next - end);
    start = next;
  }
  return any ? shown : clear;
}

}  // namespace

int PrintDecryptedFile(const std::string& path, std::ostream& out, std::ostream& err) {
  if (path.empty()) {
    err << "QorlnSrv: /DECRYPT needs the path of the file to show\n";
    return 1;
  }
  std::string content;
  if (!ReadWholeFile(path, content)) {
    const std::string reason = std::strerror(errno);
    err << "QorlnSrv: cannot read " << path << ": " << reason << "\n";
    return 1;
  }
  const auto noKey = [&](const std::string& why) {
    err << "QorlnSrv: " << path << " cannot be decrypted: " << why << "\n";
    return 1;
  };
  std::optional<TQVEncrypt> cipher;
  try {
    cipher.emplace();
  } catch (const EKeyUnavailable& e) {
    return noKey(e.what());
  }
  std::string shown;
  int number = 0;
  const std::vector<std::string> lines = SplitTextLines(content);
  // A line as its client wrote it (a quoted line of an offline file, an XML
  // request) stands in clear beside encrypted ones; a file with none of
  // those (an answer, masked already) is no file kept encrypted.
  const bool keptEncrypted = std::any_of(lines.begin(), lines.end(), LooksEncrypted);
  for (const std::string& line : lines) {
    ++number;
    std::string clear;
    if (keptEncrypted && IsClientClearLine(line)) {
      clear = line;
    } else if (!line.empty() && !cipher->TryDecryptString(line, clear)) {
      err << "QorlnSrv: line " << number << " of " << path
          << " cannot be decrypted with this installation's card-data key";
      if (!IsSecurityServiceRunning()) err << " (the Quorlen Security Service is not running)";
      err << "\n";
      return 1;
    }
    clear = ReadInner(clear, *cipher);
    shown += clear;
    if (clear.empty() || clear.back() != '\n') shown += '\n';
  }
  out << shown;
  out.flush();
  return 0;
}

}  // namespace quorlen
