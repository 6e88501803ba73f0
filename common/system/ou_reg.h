#pragma once
// One key of the registry: choose the root and the key path, adjust the access
// asked for, open the key, read, write or delete string values, close it. Each
// user makes its own object for one task.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/registry_store.h"

namespace quorlen {

enum TRootKey : std::uint8_t {
  hkey_CLASSES_ROOT = 0,
  hkey_CURRENT_USER = 1,
  hkey_LOCAL_MACHINE = 2,
  hkey_USERS = 3,
};

enum TRegOptions : std::uint8_t {
  reg_OPTION_NON_VOLATILE = 0,
  reg_OPTION_VOLATILE = 1,
  reg_OPTION_BACKUP_RESTORE = 2,
};

// The store's root for a root key.
TRegistryRoot RegistryRootOf(TRootKey key);

// Reads "HKEY_...\<key path>" (root name in any case, leading backslashes
// ignored) into the root and the key path; false when the first part is no
// root's name or no backslash follows it.
bool SplitRootedKeyPath(const std::string& fullPath, TRegistryRoot& root, std::string& path);

// The access that open and create ask for, as ten switches. Readers clear
// key_ALL_ACCESS and set key_READ; writers keep key_ALL_ACCESS.
class TRSAccessMask {
 public:
  bool key_ALL_ACCESS = true;
  bool key_CREATE_LINK = false;
  bool key_CREATE_SUB_KEY = false;
  bool key_ENUMERATE_SUB_KEYS = false;
  bool key_EXECUTE = false;
  bool key_NOTIFY = false;
  bool key_QUERY_VALUE = false;
  bool key_READ = false;
  bool key_SET_VALUE = false;
  bool key_WRITE = false;

  // The rights of every switch that is on.
  std::uint32_t DesiredAccess() const;
};

class TOUReg {
 public:
  // Failures go here instead of being raised when it is set; the operation
  // then carries on.
  using TErrorEvent = std::function<void(TOUReg& sender, const std::string& text)>;

  TOUReg() = default;
  ~TOUReg();
  TOUReg(const TOUReg&) = delete;
  TOUReg& operator=(const TOUReg&) = delete;

  // Assigned before the key is opened; they take effect at the next open or create.
  TRootKey RootKey = hkey_LOCAL_MACHINE;
  std::string Class;
  std::uint32_t Reserved = 0;
  TRegOptions Options = reg_OPTION_NON_VOLATILE;
  TRSAccessMask AccessMask;
  TErrorEvent OnError;

  const std::string& SubKey() const { return subKey_; }
  // A path that begins with a backslash is refused with a message box and the
  // previous path stays.
  void SetKey(const std::string& path);

  // False when the key cannot be opened and no creation was asked for.
  bool OpenKey(bool canCreate);
  bool CreateKey();
  void CloseKey();
  bool IsOpen() const { return key_ != nullptr; }
  // What the last create found: 1 a new key, 2 an existing one.
  std::uint32_t Disposition() const { return disposition_; }

  // Values larger than the read buffer (1024 bytes with the terminator) read
  // as empty, as does a missing value.
  std::string ReadString(const std::string& name);
  void WriteString(const std::string& name, const std::string& text);
  // Compares names without case; never raises.
  bool ValueExists(const std::string& name);
  bool DeleteValue(const std::string& name);
  // Deletes every value whose data equals the text without regard to case;
  // true when there was at least one.
  bool DeleteValuesByData(const std::string& text);
  // `fullPath` begins with the root's name ("HKEY_LOCAL_MACHINE\SOFTWARE\...",
  // any case, leading backslashes ignored); independent of the object's key.
  bool KeyExists(const std::string& fullPath);

  static constexpr std::uint32_t kReadBufferSize = 1024;
  static constexpr std::uint32_t kRegCreatedNewKey = 1;
  static constexpr std::uint32_t kRegOpenedExistingKey = 2;

 private:
  void ReportError(const std::string& text);
  void DeriveRoot();
  void DeriveCreationOptions();

  TRegistryRoot rootHandle_ = TRegistryRoot::LocalMachine;
  TRegOptions creationOptions_ = reg_OPTION_NON_VOLATILE;
  std::uint32_t desiredAccess_ = reg_access::AllAccess;
  std::unique_ptr<TRegistryKey> key_;
  std::string subKey_;
  std::uint32_t disposition_ = 0;
};

}  // namespace quorlen
