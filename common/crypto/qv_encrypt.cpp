/*
 * Encrypts and decrypts text, byte streams and whole files under one key per object, and scrambles
 * text to hex by XOR with a repeating key. The string, stream and file calls end in EncryptBytes
 * or DecryptBytes; they differ in what wraps the bytes and in how a failure is told. SetPassphrase
 * has to run before either, which both constructors see to, and it takes the key schedule from a
 * process-wide slot guarded by a mutex. The hex scramblers are static and use none of this state.
 */
#include "common/crypto/qv_encrypt.h"

#include <mutex>

#include <fcntl.h>
#include <nettle/base64.h>
#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/crypto/encryption_key.h"
#include "common/crypto/key_material.h"
#include "common/crypto/random_bytes.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// An empty text counts as blank. The cast keeps bytes from 0x80 up above the space where char is
// signed, so they are not taken for control characters.
bool IsBlank(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

// About one MD5 key in 2^14 is a weak Blowfish key, for which Nettle answers 0.
// Such a key still encrypts and decrypts correctly, and the key is fixed by
// the pass phrase, so the answer is deliberately not acted on.
void SetKey(blowfish_ctx& ctx, const std::array<std::uint8_t, TQVEncrypt::KeySize>& key) {
  (void)blowfish_set_key(&ctx, key.size(), key.data());
}

std::string Base64Encode(const std::string& bytes) {
  // Four characters for every started group of three bytes and no terminating zero: a 16-byte
  // stream gives 24 characters.
  std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(reinterpret_cast<char*>(out.data()), bytes.size(),
                    reinterpret_cast<const std::uint8_t*>(bytes.data()));
  return out;
}

bool Base64Decode(const std::string& text, std::string& bytes) {
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  // An upper bound: 24 characters reserve 18 bytes though they may carry a 16-byte stream, so the
  // resize below cuts to the length the decoder reported.
  bytes.assign(BASE64_DECODE_LENGTH(text.size()), '\0');
  std::size_t length = bytes.size();
  if (!base64_decode_update(&ctx, &length, reinterpret_cast<std::uint8_t*>(bytes.data()),
                            text.size(), text.data()) ||
      !base64_decode_final(&ctx)) {
    return false;
  }
  bytes.resize(length);
  return true;
}

}  // namespace

// GetCurrentKey works on this object before its own key is set and may leave another one in it, so
// the key it returns is applied afterwards.
TQVEncrypt::TQVEncrypt() { SetPassphrase(GetCurrentKey()); }

TQVEncrypt::TQVEncrypt(const std::string& passphrase) { SetPassphrase(passphrase); }

void TQVEncrypt::SetPassphrase(const std::string& passphrase) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, passphrase.size(), reinterpret_cast<const std::uint8_t*>(passphrase.data()));
  md5_digest(&ctx, key_.size(), key_.data());
  // The schedule of the key last made is made once: every value of a request
  // is handled under the one card-data key, by objects made for it.
  static std::mutex lastMutex;
  static std::array<std::uint8_t, KeySize> lastKey{};
  static std::shared_ptr<const blowfish_ctx> lastSchedule;
  std::lock_guard<std::mutex> lock(lastMutex);
  // The null test makes the first call build a schedule whatever key_ holds. One key is
  // remembered, so objects alternating between two pass phrases rebuild it at each change.
  if (lastSchedule == nullptr || lastKey != key_) {
    auto schedule = std::make_shared<blowfish_ctx>();
    SetKey(*schedule, key_);
    // This replaces the slot, not the old schedule: objects made under the earlier key hold their
    // own reference and go on using it.
    lastSchedule = std::move(schedule);
    lastKey = key_;
  }
  schedule_ = lastSchedule;
}

bool TQVEncrypt::EncryptBytes(const std::string& plain, std::string& stream) const {
  // From 1 to 8, never 0, so decryption has a padding byte to read: 5 bytes of text get three
  // bytes of value 3, and 8 bytes get eight of value 8.
  const std::size_t padding = BlockSize - plain.size() % BlockSize;
  std::string padded = plain;
  padded.append(padding, static_cast<char>(padding));

  std::uint8_t iv[BlockSize];
  if (!DrawRandomBytes(iv, sizeof iv)) return false;
  // The initial block is copied out before the cipher runs, because cbc_encrypt overwrites iv with
  // its chaining value.
  stream.assign(reinterpret_cast<const char*>(iv), sizeof iv);
  stream.resize(BlockSize + padded.size());

  cbc_encrypt(schedule_.get(), reinterpret_cast<nettle_cipher_func*>(blowfish_encrypt), BlockSize, iv,
              padded.size(), reinterpret_cast<std::uint8_t*>(stream.data()) + BlockSize,
              reinterpret_cast<const std::uint8_t*>(padded.data()));
  return true;
}

bool TQVEncrypt::DecryptBytes(const std::string& stream, std::string& plain) const {
  // The two-block minimum also guarantees that padded holds at least one block, so back() below is
  // valid.
  if (stream.size() < 2 * BlockSize || stream.size() % BlockSize != 0) return false;
  std::uint8_t iv[BlockSize];
  std::memcpy(iv, stream.data(), BlockSize);
  std::string padded(stream.size() - BlockSize, '\0');

  cbc_decrypt(schedule_.get(), reinterpret_cast<nettle_cipher_func*>(blowfish_decrypt), BlockSize, iv,
              padded.size(), reinterpret_cast<std::uint8_t*>(padded.data()),
              reinterpret_cast<const std::uint8_t*>(stream.data()) + BlockSize);

  const std::size_t padding = static_cast<std::uint8_t>(padded.back());
  // The range test comes before the loop: with at most 8 padding bytes in at least 8 bytes of
  // text, the start index cannot wrap below zero.
  if (padding < 1 || padding > BlockSize) return false;
  for (std::size_t i = padded.size() - padding; i < padded.size(); ++i) {
    if (static_cast<std::uint8_t>(padded[i]) != padding) return false;
  }
  padded.resize(padded.size() - padding);
  // The caller's plain is assigned only here, so a refused stream leaves it as it was.
  plain = std::move(padded);
  return true;
}

std::string TQVEncrypt::EncryptString(const std::string& text) const {
  if (IsBlank(text)) return {};
  std::string stream;
  if (!EncryptBytes(text, stream)) return {};
  return Base64Encode(stream);
}

bool TQVEncrypt::TryDecryptString(const std::string& text, std::string& plain) const {
  std::string stream;
  return Base64Decode(text, stream) && DecryptBytes(stream, plain);
}

std::string TQVEncrypt::DecryptString(const std::string& text) const {
  if (IsBlank(text)) return {};
  std::string plain;
  if (!TryDecryptString(text, plain)) return text;
  return plain;
}

std::string TQVEncrypt::EncryptStream(const std::string& plain) const {
  std::string stream;
  // An empty result can only mean failure, since even an empty plain gives 16 bytes: the initial
  // block and one block of padding.
  return EncryptBytes(plain, stream) ? stream : std::string();
}

bool TQVEncrypt::TryDecryptStream(const std::string& stream, std::string& plain) const {
  return DecryptBytes(stream, plain);
}

std::string TQVEncrypt::EncryptStringWithKey(const std::string& text, const std::string& passphrase) {
  SetPassphrase(passphrase);
  return EncryptString(text);
}

std::string TQVEncrypt::DecryptStringWithKey(const std::string& text, const std::string& passphrase) {
  SetPassphrase(passphrase);
  return DecryptString(text);
}

bool TQVEncrypt::TransformFile(const std::string& source, const std::string& target, bool encrypt,
                               bool deleteSource) const {
  struct stat st;
  if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Writing a file onto itself would replace the source before it could be
  // kept, and a delete afterwards would remove the only copy: refuse it.
  struct stat existing;
  // Comparing device and inode rather than names also catches a target that is a symbolic or hard
  // link to the source.
  if (::stat(target.c_str(), &existing) == 0 && existing.st_dev == st.st_dev &&
      existing.st_ino == st.st_ino) {
    return false;
  }
  std::string input;
  if (!ReadWholeFile(source, input)) return false;
  std::string output;
  // The whole output is made in memory before the target is touched, so a file that does not
  // decrypt leaves an existing target as it was.
  if (!(encrypt ? EncryptBytes(input, output) : DecryptBytes(input, output))) return false;
  if (!WriteFileAtomic(target, output, st.st_mode & 07777)) return false;
  if (deleteSource) ::unlink(source.c_str());
  return true;
}

bool TQVEncrypt::EncryptFile(const std::string& source, const std::string& target,
                             bool deleteSource) const {
  return TransformFile(source, target, true, deleteSource);
}

bool TQVEncrypt::DecryptFile(const std::string& source, const std::string& target,
                             bool deleteSource) const {
  return TransformFile(source, target, false, deleteSource);
}

bool TQVEncrypt::EncryptFileWithKey(const std::string& source, const std::string& target,
                                    const std::string& passphrase, bool deleteSource) {
  SetPassphrase(passphrase);
  return EncryptFile(source, target, deleteSource);
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string XorToHex(const std::string& text, const std::string& key) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t j = 0; j < text.size(); ++j) {
    // The key must not be empty when there is text, as its size is the divisor. A text byte 0x41
    // under a key byte 0x13 gives 0x52, written as "52".
    const auto b = static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[j]) ^
                                             static_cast<std::uint8_t>(key[j % key.size()]));
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string HexToXor(const std::string& text, const std::string& key) {
  std::string out;
  out.reserve(text.size() / 2 + 1);
  // j steps over digits and k over pairs, so each output byte meets the key position that XorToHex
  // used for it.
  for (std::size_t j = 0, k = 0; j < text.size(); j += 2, ++k) {
    // The value of the pair's leading valid digits: "4G" reads 4, "G4" reads 0.
    unsigned v = 0;
    for (std::size_t i = j; i < j + 2 && i < text.size(); ++i) {
      const int digit = HexValue(text[i]);
      if (digit < 0) break;
      v = v * 16 + static_cast<unsigned>(digit);
    }
    out += static_cast<char>(static_cast<std::uint8_t>(key[k % key.size()]) ^ (v % 256));
  }
  return out;
}

}  // namespace

std::string TQVEncrypt::ScrambleHex(const std::string& text) {
  return XorToHex(std::string(text.rbegin(), text.rend()), ScrambleHexKey());
}

std::string TQVEncrypt::UnscrambleHex(const std::string& text) {
  // The XOR is undone before the reversal, because the key was laid over the reversed text; the
  // other order would pair bytes with the wrong key positions.
  const std::string plain = HexToXor(text, ScrambleHexKey());
  return std::string(plain.rbegin(), plain.rend());
}

std::string TQVEncrypt::ScrambleRecordHex(const std::string& text) {
  return XorToHex(text, RecordScrambleKey());
}

std::string TQVEncrypt::UnscrambleRecordHex(const std::string& text) {
  return HexToXor(text, RecordScrambleKey());
}

std::string TQVEncrypt::GetCurrentKey() { return FetchCurrentKey(*this); }

}  // namespace quorlen
