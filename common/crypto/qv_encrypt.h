#pragma once
// The one cipher of the system for card data, security strings and record
// files, and the two XOR-to-hex scramblers for settings and record lines.
//
// Cipher: Blowfish in CBC mode (Nettle); the 16-byte key is the MD5 digest of
// a pass phrase. Layout of an encrypted value, the same in every program and
// in libVIDere.so:
//
//   stream   = IV || C1 || C2 || ... || Cn
//   IV       = 8 random bytes, fresh for every encryption, sent in the clear;
//              it is the CBC chaining value of C1, so the same text encrypted
//              twice gives two different streams
//   C1..Cn   = Blowfish-CBC of the plain bytes followed by their padding:
//              1 to 8 bytes, each holding the padding's length (a full block
//              of 8 when the text fills its last block), so n >= 1
//   string   = standard Base64 (RFC 4648: A-Z a-z 0-9 + /, '=' padding) of
//              the stream, one line, no line breaks; never holds '|'
//   file     = the stream itself, in binary
//
// Decryption rejects a stream shorter than two blocks, of a length that is not
// a whole number of blocks, or whose last block does not end in valid padding;
// so a text that was never encrypted (or only rarely one under another key)
// is recognised and given back unchanged.
//
// Nothing here raises to its caller: EncryptString gives "" for a blank text
// and for any failure, DecryptString gives its input back on any failure, and
// the file functions answer false.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct blowfish_ctx;  // Nettle's key schedule

namespace quorlen {

class TQVEncrypt {
 public:
  // Applies the current card-data key (GetCurrentKey), asked of the key
  // service once per process; raises EKeyUnavailable while it cannot be had.
  TQVEncrypt();
  // Applies the given pass phrase without asking the key service (the key
  // service itself, and tools that always work under a key of their own).
  explicit TQVEncrypt(const std::string& passphrase);

  // key := MD5(pass phrase); kept for every later operation of this object.
  void SetPassphrase(const std::string& passphrase);

  std::string EncryptString(const std::string& text) const;
  std::string DecryptString(const std::string& text) const;
  // SetPassphrase, then the operation; the object keeps that pass phrase.
  std::string EncryptStringWithKey(const std::string& text, const std::string& passphrase);
  std::string DecryptStringWithKey(const std::string& text, const std::string& passphrase);

  // The checked form of DecryptString, for callers that must tell a failure
  // apart from a text that decrypts to itself.
  [[nodiscard]] bool TryDecryptString(const std::string& text, std::string& plain) const;

  // The file layout in memory: the stream of `plain` ("" on failure), and
  // the plain bytes of a stream (false when it does not decrypt).
  std::string EncryptStream(const std::string& plain) const;
  [[nodiscard]] bool TryDecryptStream(const std::string& stream, std::string& plain) const;

  // Writes the target whole (temporary name, then rename) with the source's
  // permission bits; on success and when asked, deletes the source (a failed
  // delete is ignored). False on any failure, and for a target that is the
  // source itself: the source is then kept and no target is left behind.
  [[nodiscard]] bool EncryptFile(const std::string& source, const std::string& target,
                                 bool deleteSource) const;
  [[nodiscard]] bool DecryptFile(const std::string& source, const std::string& target,
                                 bool deleteSource) const;
  [[nodiscard]] bool EncryptFileWithKey(const std::string& source, const std::string& target,
                                        const std::string& passphrase, bool deleteSource);

  // Text reversed, XORed with ScrambleHexKey() (key position restarting after
  // its last character), written as two upper-case hex digits per byte.
  static std::string ScrambleHex(const std::string& text);
  // The reverse; an odd last digit is read alone, a pair that is not valid
  // hex counts as the value of its leading valid digits (0 when none).
  static std::string UnscrambleHex(const std::string& text);
  // The same with RecordScrambleKey() and without the reversal.
  static std::string ScrambleRecordHex(const std::string& text);
  static std::string UnscrambleRecordHex(const std::string& text);

  // The card-data key of this process: asked of the key service once and kept
  // until a new key is stored (encryption_key.h); the default key when the
  // service holds none or cannot be reached. Leaves this object's key at the
  // default key when it asked the service.
  std::string GetCurrentKey();

  static constexpr std::size_t BlockSize = 8;
  static constexpr std::size_t KeySize = 16;

 private:
  [[nodiscard]] bool EncryptBytes(const std::string& plain, std::string& stream) const;
  [[nodiscard]] bool DecryptBytes(const std::string& stream, std::string& plain) const;
  [[nodiscard]] bool TransformFile(const std::string& source, const std::string& target,
                                   bool encrypt, bool deleteSource) const;

  std::array<std::uint8_t, KeySize> key_{};
  // The key schedule of key_, made once per pass phrase: making it costs
  // about as much as a hundred short values, and report loads decrypt a
  // million. Shared by copies, never changed after it is made.
  std::shared_ptr<const blowfish_ctx> schedule_;
};

}  // namespace quorlen
