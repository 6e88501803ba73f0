#pragma once
// The local servers' binding of the encryption library libVIDere.so: KdrCom's
// CVIDere and FennickCom's CFZUtil. The library is loaded once per process,
// under a lock, by its full path in the program's own folder, never through
// the library search path; a load that fails is tried again by the next
// binding object. Nothing is ever unloaded.
//
// With the library or one of its entry points missing, nothing is called:
// EncryptString gives an empty text and false, which the caller must check
// (the row writers then refuse the row); DecryptString gives its input
// unchanged. An empty text never reaches the library.
//
// The library applies a non-empty pass phrase as the key itself and the empty
// one selects the card-data key in force. The local servers' stored pass
// phrase (key_material.h) stands for that card-data key, so a binding given it
// hands the library the empty one: rows written with the empty pass phrase are
// read back with the stored one.
#include <string>

namespace quorlen {

class CVIDere {
 public:
  CVIDere();  // binds the library when no object of the process has yet

  // The library's encryption of `text` (into 3n + 30 bytes); false when the
  // library could not (no card-data key). An empty text: empty result, true.
  [[nodiscard]] bool EncryptString(const std::string& text, const std::string& passphrase,
                                   std::string& encrypted) const;
  // The library's decryption of `text` (into 3n bytes); an empty text stays empty.
  std::string DecryptString(const std::string& text, const std::string& passphrase) const;
};

class CFZUtil : public CVIDere {
 public:
  // EncryptString and DecryptString with the empty pass phrase.
  [[nodiscard]] bool FZEncryptString(const std::string& text, std::string& encrypted) const {
    return EncryptString(text, "", encrypted);
  }
  std::string FZDecryptString(const std::string& text) const { return DecryptString(text, ""); }
};

// "libVIDere.so" in the running program's own folder, or in the folder a test named.
std::string VidereLibraryPath();
// Tests: load from this folder instead (empty: the program's own folder again).
// An earlier successful load stays in force.
void SetVidereFolderForTesting(const std::string& folder);

}  // namespace quorlen
