#include "server/intake/held_request_cipher.h"

#include <algorithm>

#include "common/crypto/key_unavailable.h"
#include "common/crypto/qv_encrypt.h"

namespace quorlen {

bool IsBlankRequestText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

bool KeptRequestContent(const std::string& clear, std::string& content) {
  if (IsBlankRequestText(clear)) {
    content = clear;
    return true;
  }
  std::string line;
  try {
    line = TQVEncrypt().EncryptString(clear);
  } catch (const EKeyUnavailable&) {
    // Kept under no other key: the caller treats it as any request that
    // cannot be encrypted.
  }
  content = line + "\r\n";
  return !line.empty();
}

bool DecryptRequestContent(const std::string& content, std::string& clear, bool* noKey) {
  std::string line = content;
  if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) line.resize(line.size() - 2);
  if (line.empty() || line.find_first_of("\r\n") != std::string::npos) return false;
  try {
    return TQVEncrypt().TryDecryptString(line, clear);
  } catch (const EKeyUnavailable&) {
    if (noKey != nullptr) *noKey = true;
    return false;
  }
}

std::string HeldRequestText(const std::string& content) {
  std::string clear;
  return DecryptRequestContent(content, clear) ? clear : content;
}

bool TryClearRequestLine(const std::string& line, const TQVEncrypt& cipher, std::string& clear) {
  if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
    clear = line;
    return true;
  }
  if (cipher.TryDecryptString(line, clear)) return true;
  clear = line;
  return false;
}

std::string ClearRequestLine(const std::string& line, const TQVEncrypt& cipher) {
  std::string clear;
  (void)TryClearRequestLine(line, cipher, clear);
  return clear;
}

std::string ClearXmlRequestText(const std::string& content) {
  if (!content.empty() && content.front() == '<') return content;
  return HeldRequestText(content);
}

}  // namespace quorlen
