/*
 * Loads the encryption library at run time and passes strings through it. Constructing a CVIDere
 * makes the load attempt; the handle and entry points sit in one binding for the whole process,
 * guarded by a mutex, so later objects reuse them. Encryption and decryption copy the entry points
 * under the lock and call the library outside it. A failed load raises nothing: it shows as a null
 * entry point when a string is to be converted.
 */
#include "KDRCom/support/videre_binding.h"

#include <dlfcn.h>

#include <mutex>

#include "common/crypto/key_material.h"
#include "common/crypto/videre/videre.h"
#include "platform/process.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

inline constexpr const char* kVidereFileName = "libVIDere.so";

struct TVidereEntries {
  QVEncryptString1Function EncryptString = nullptr;
  QVDecryptString1Function DecryptString = nullptr;
  QVEncryptFile1Function EncryptFile = nullptr;  // bound, never called
  QVDecryptFile1Function DecryptFile = nullptr;  // bound, never called
};

// A handle that is not null means the load is done. It is never closed, so copied entry points
// stay valid after the lock is released.
struct TVidereBinding {
  std::mutex mutex;
  void* handle = nullptr;
  TVidereEntries entries;
  std::string folder;  // a test's folder; empty: the program's own
};

TVidereBinding& Binding() {
  static TVidereBinding binding;
  return binding;
}

// A name the library does not export gives a null pointer, which the callers test before use.
template <typename Function>
Function Entry(void* handle, const char* name) {
  return reinterpret_cast<Function>(::dlsym(handle, name));
}

void LoadVIDere() {
  TVidereBinding& binding = Binding();
  std::lock_guard<std::mutex> lock(binding.mutex);
  if (binding.handle != nullptr) return;
  const std::string path =
      JoinPath(binding.folder.empty() ? OwnExecutableFolder() : binding.folder, kVidereFileName);
  // A path with a '/' is never looked up along the library search path.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The handle stays null here, so the next CVIDere tries the load again.
  if (handle == nullptr) return;
  binding.entries.EncryptString = Entry<QVEncryptString1Function>(handle, "QVEncryptString1");
  binding.entries.DecryptString = Entry<QVDecryptString1Function>(handle, "QVDecryptString1");
  binding.entries.EncryptFile = Entry<QVEncryptFile1Function>(handle, "QVEncryptFile1");
  binding.entries.DecryptFile = Entry<QVDecryptFile1Function>(handle, "QVDecryptFile1");
  binding.handle = handle;
}

TVidereEntries Entries() {
  TVidereBinding& binding = Binding();
  std::lock_guard<std::mutex> lock(binding.mutex);
  return binding.entries;
}

// What the library gets for a pass phrase: the stored one stands for the card-data key.
std::string LibraryPassphrase(const std::string& passphrase) {
  return passphrase == LocalServerPassPhrase() ? std::string() : passphrase;
}

}  // namespace

// This is the path a load would use now; it differs from the loaded library's if the folder was
// changed after the load.
std::string VidereLibraryPath() {
  TVidereBinding& binding = Binding();
  std::lock_guard<std::mutex> lock(binding.mutex);
  return JoinPath(binding.folder.empty() ? OwnExecutableFolder() : binding.folder, kVidereFileName);
}

// Takes effect only before the first successful load, since LoadVIDere then returns early.
void SetVidereFolderForTesting(const std::string& folder) {
  TVidereBinding& binding = Binding();
  std::lock_guard<std::mutex> lock(binding.mutex);
  binding.folder = folder;
}

CVIDere::CVIDere() { LoadVIDere(); }

// False means the entry point is missing, and the output is then empty; an empty text is a success
// with an empty result.
bool CVIDere::EncryptString(const std::string& text, const std::string& passphrase, std::string& encrypted) const {
  encrypted.clear();
  if (text.empty()) return true;
  const TVidereEntries entries = Entries();
  if (entries.EncryptString == nullptr) return false;
  // The library is told no buffer length, so the room is set here: 16 characters get 3 * 16 + 30 =
  // 78 bytes. The result ends at the first zero byte.
  std::string buffer(3 * text.size() + 30, '\0');
  entries.EncryptString(text.c_str(), buffer.data(), LibraryPassphrase(passphrase).c_str());
  encrypted = buffer.c_str();
  return true;
}

std::string CVIDere::DecryptString(const std::string& text, const std::string& passphrase) const {
  if (text.empty()) return text;
  const TVidereEntries entries = Entries();
  if (entries.DecryptString == nullptr) return text;
  std::string buffer(3 * text.size(), '\0');
  entries.DecryptString(text.c_str(), buffer.data(), LibraryPassphrase(passphrase).c_str());
  return buffer.c_str();
}

}  // namespace quorlen
