#include "linkservers/support/videre_binding.h"

#include "common/crypto/key_material.h"
#include "common/crypto/videre/videre.h"
#include "linkservers/support/program_library.h"

namespace quorlen {

namespace {

enum TVidereEntry : std::size_t { kEncryptString, kDecryptString, kEncryptFile, kDecryptFile };

// The file entries are bound and never called.
TProgramLibrary& Library() {
  static TProgramLibrary library("libVIDere.so",
                                 {"QVEncryptString1", "QVDecryptString1", "QVEncryptFile1", "QVDecryptFile1"});
  return library;
}

// What the library gets for a pass phrase: the stored one stands for the card-data key.
std::string LibraryPassphrase(const std::string& passphrase) {
  return passphrase == LocalServerPassPhrase() ? std::string() : passphrase;
}

}  // namespace

std::string VidereLibraryPath() { return Library().Path(); }

void SetVidereFolderForTesting(const std::string& folder) { Library().SetFolderForTesting(folder); }

CVIDere::CVIDere() { (void)Library().Load(); }

bool CVIDere::EncryptString(const std::string& text, const std::string& passphrase, std::string& encrypted) const {
  encrypted.clear();
  if (text.empty()) return true;
  const auto encrypt = Library().Entry<QVEncryptString1Function>(kEncryptString);
  if (encrypt == nullptr) return false;
  std::string buffer(3 * text.size() + 30, '\0');
  encrypt(text.c_str(), buffer.data(), LibraryPassphrase(passphrase).c_str());
  encrypted = buffer.c_str();
  // The library gives nothing for a text it could not encrypt (no card-data
  // key): a failure, never a blank stored in the value's place.
  return !encrypted.empty();
}

std::string CVIDere::DecryptString(const std::string& text, const std::string& passphrase) const {
  if (text.empty()) return text;
  const auto decrypt = Library().Entry<QVDecryptString1Function>(kDecryptString);
  if (decrypt == nullptr) return text;
  std::string buffer(3 * text.size(), '\0');
  decrypt(text.c_str(), buffer.data(), LibraryPassphrase(passphrase).c_str());
  return buffer.c_str();
}

}  // namespace quorlen
