#include "server/log/moved_file_print.h"

#include <cerrno>
#include <cstring>

#include "common/crypto/qv_encrypt.h"
#include "platform/system_root.h"
#include "server/intake/intake_text.h"
#include "common/system/security_service.h"

namespace quorlen {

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
  const TQVEncrypt cipher;
  std::string shown;
  int number = 0;
  for (const std::string& line : SplitTextLines(content)) {
    ++number;
    std::string clear;
    if (!line.empty() && !cipher.TryDecryptString(line, clear)) {
      err << "QorlnSrv: line " << number << " of " << path
          << " cannot be decrypted with this installation's card-data key";
      if (!IsSecurityServiceRunning()) err << " (the Quorlen Security Service is not running)";
      err << "\n";
      return 1;
    }
    shown += clear;
    if (clear.empty() || clear.back() != '\n') shown += '\n';
  }
  out << shown;
  out.flush();
  return 0;
}

}  // namespace quorlen
