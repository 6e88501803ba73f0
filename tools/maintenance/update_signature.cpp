/*
 * Turns the text of an Ed25519 public key into its 32 raw bytes and checks a file's signature with
 * them. ParseUpdatePublicKey strips the text to its base64 body, decodes it and compares the head
 * before it copies the key. VerifyUpdateFile takes that array and also answers false when the file
 * cannot be opened or mapped.
 */
#include "tools/maintenance/update_signature.h"

#include <fcntl.h>
#include <nettle/base64.h>
#include <nettle/eddsa.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace quorlen {

namespace {

// The fixed head of an Ed25519 public key in its key file's encoding (the
// algorithm's identifier and the bit string's length), before the 32 key bytes.
constexpr std::uint8_t kKeyHead[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};

// The base64 characters of the text, without the PEM's BEGIN and END lines.
std::string Base64Body(const std::string& text) {
  std::string body;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind("-----", 0) != 0) {
      for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\r') body += c;
      }
    }
    at = end + 1;
  }
  return body;
}

}  // namespace

std::optional<TUpdatePublicKey> ParseUpdatePublicKey(const std::string& text) {
  const std::string body = Base64Body(text);
  std::vector<std::uint8_t> decoded(BASE64_DECODE_LENGTH(body.size()) + 1);
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  std::size_t length = decoded.size();
  if (body.empty() || !base64_decode_update(&ctx, &length, decoded.data(), body.size(), body.data()) ||
      !base64_decode_final(&ctx)) {
    return std::nullopt;
  }
  // Exactly 12 + 32 = 44 bytes must come out. The length is tested first, so the comparison stays
  // within the decoded bytes.
  if (length != sizeof kKeyHead + 32 || std::memcmp(decoded.data(), kKeyHead, sizeof kKeyHead) != 0) {
    return std::nullopt;
  }
  TUpdatePublicKey key;
  std::memcpy(key.data(), decoded.data() + sizeof kKeyHead, key.size());
  return key;
}

bool VerifyUpdateFile(const std::string& path, const std::string& signature, const TUpdatePublicKey& key) {
  // The verify call is given no signature length and would read past the end of a shorter string.
  if (signature.size() != ED25519_SIGNATURE_SIZE) return false;
  // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  bool good = false;
  // Asks the open descriptor, not the path, so type and size belong to the very file that is
  // mapped.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const auto size = static_cast<std::size_t>(st.st_size);
    const auto* sig = reinterpret_cast<const std::uint8_t*>(signature.data());
    // mmap refuses a length of zero, so an empty file is checked as an empty message.
    if (size == 0) {
      good = ed25519_sha512_verify(key.data(), 0, reinterpret_cast<const std::uint8_t*>(""), sig) != 0;
    } else {
      void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (bytes != MAP_FAILED) {
        good = ed25519_sha512_verify(key.data(), size, static_cast<const std::uint8_t*>(bytes), sig) != 0;
        ::munmap(bytes, size);
      }
    }
  }
  ::close(fd);
  return good;
}

}  // namespace quorlen
