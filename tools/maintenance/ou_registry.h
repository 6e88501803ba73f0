#pragma once
// One key of the registry for the maintenance programs: the root, key path,
// class, creation options and access rights are set first, the key is opened
// or created on request, and typed reads and writes address its values by
// name. Failures go to OnError when it is set (the operation then carries on),
// otherwise they are raised.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/system/ou_reg.h"
#include "platform/registry_store.h"

namespace quorlen {

using TOURegKeys = TRootKey;
using TOURegOptions = TRegOptions;

enum TOURegDataType : std::uint8_t {
  reg_BINARY = 0,
  reg_DWORD = 1,
  reg_DWORD_BIG_ENDIAN = 2,
  reg_EXPAND_SZ = 3,
  reg_LINK = 4,
  reg_MULTI_SZ = 5,
  reg_NONE = 6,
  reg_RESOURCE_LIST = 7,
  reg_SZ = 8,
};

struct TOURegDataInfo {
  TOURegDataType DataType = reg_NONE;
  std::uint32_t DataSize = 0;
};

// A Windows file time: 100-ns steps since 1601-01-01, low half first.
struct TOURegFileTime {
  std::uint32_t LowDateTime = 0;
  std::uint32_t HighDateTime = 0;
};

struct TOURegKeyInfo {
  std::string ClassName;
  std::uint32_t ClassNameLength = 0;
  std::uint32_t MaxClassLength = 0;
  std::uint32_t SubKeys = 0;
  std::uint32_t MaxSubKeyLength = 0;
  std::uint32_t Values = 0;
  std::uint32_t MaxValueNameLength = 0;
  std::uint32_t MaxValueLength = 0;
  std::uint32_t SecurityDescriptorLength = 0;
  TOURegFileTime LastWriteTime;
};

class TOURegistry {
 public:
  using TErrorEvent = std::function<void(TOURegistry& sender, const std::string& errorMsg)>;

  TOURegistry() = default;
  ~TOURegistry();
  TOURegistry(const TOURegistry&) = delete;
  TOURegistry& operator=(const TOURegistry&) = delete;

  // Set before the key is opened; they take effect at the next open or create.
  TOURegKeys RootKey = hkey_LOCAL_MACHINE;
  const std::string& SubKey() const { return subKey_; }
  // Every value is taken (a leading backslash too).
  void SetSubKey(const std::string& path) { subKey_ = path; }
  std::uint32_t Reserved() const { return 0; }
  void SetReserved(std::uint32_t /*value*/) {}
  std::string Class;
  TOURegOptions Options = reg_OPTION_NON_VOLATILE;
  TRSAccessMask AccessMask;
  TErrorEvent OnError;

  // The root and rights the last open or create used.
  TRegistryRoot FKey() const { return root_; }
  std::uint32_t DesiredAccess() const { return desiredAccess_; }
  // 1 a new key, 2 an existing one, as the last create reported.
  std::uint32_t Disposition() const { return disposition_; }
  bool IsOpen() const { return key_ != nullptr; }

  // False without a report when the key cannot be opened, unless CanCreate.
  bool OpenKey(bool canCreate);
  bool CreateKey();
  void CloseKey();
  // There is no remote registry on this system.
  bool RegistryConnect(const std::string& computerName);
  // The root named by the first part of a key path; none when it names none.
  static std::optional<TRegistryRoot> GetHKey(const std::string& keyPath);
  // The system's text for the last failed registry call; empty when none.
  std::string GetRegError() const;

  bool DeleteKey(const std::string& name);
  bool DeleteValue(const std::string& name);
  bool HasSubKeys();
  bool GetKeyInfo(TOURegKeyInfo& info);
  void GetKeyNames(std::vector<std::string>& list);
  void GetValueNames(std::vector<std::string>& list);
  bool GetDataInfo(const std::string& name, TOURegDataInfo& info);
  int GetDataSize(const std::string& name);
  TOURegDataType GetDataType(const std::string& name);
  bool ValueExists(const std::string& name);
  bool LoadKey(const std::string& subKey, const std::string& file);
  bool KeyExists(const std::string& keyPath);
  bool SaveKey(const std::string& keyPath, const std::string& file);
  bool RestoreKey(const std::string& keyPath, const std::string& file);
  bool UnLoadKey(const std::string& keyPath);
  void MoveKey(const std::string& from, const std::string& to, bool deleteOld);
  void RenameValue(const std::string& oldName, const std::string& newName);
  bool ReplaceKey(const std::string& key, const std::string& newFile, const std::string& oldFile);

  // Returns the byte count the store reports for the value.
  std::uint32_t ReadBinaryData(const std::string& name, void* buffer, std::uint32_t size);
  bool ReadBool(const std::string& name);
  // The currency's value times 10000.
  std::int64_t ReadCurrency(const std::string& name);
  double ReadDateTime(const std::string& name);
  double ReadDate(const std::string& name) { return ReadDateTime(name); }
  double ReadTime(const std::string& name) { return ReadDateTime(name); }
  double ReadFloat(const std::string& name);
  std::int32_t ReadInteger(const std::string& name);
  // Empty, without a report, for a missing value or one over 1024 bytes.
  std::string ReadString(const std::string& name);

  void WriteBinaryData(const std::string& name, const void* buffer, std::uint32_t size);
  void WriteBool(const std::string& name, bool value);
  void WriteCurrency(const std::string& name, std::int64_t scaled);
  void WriteDate(const std::string& name, double value);
  void WriteDateTime(const std::string& name, double value) { WriteDate(name, value); }
  void WriteTime(const std::string& name, double value) { WriteDate(name, value); }
  void WriteExpandString(const std::string& name, const std::string& text);
  void WriteFloat(const std::string& name, double value);
  void WriteInteger(const std::string& name, std::int32_t value);
  // An empty name writes the key's default value.
  void WriteString(const std::string& name, const std::string& text);

  static constexpr std::uint32_t kReadStringLimit = 1024;

 private:
  void Report(const std::string& text);
  // Reports a failed precondition under the operation's name.
  void Insufficient(const char* operation) { Report(std::string("Insufficient Criteria: ") + operation); }
  // Keeps the error for GetRegError and reports it; true when there was one.
  bool Failed(int error);
  void CheckValueCall(bool ok, const char* operation);
  // Reads exactly into a fixed-size buffer; false when nothing was read.
  bool ReadFixed(const std::string& name, void* buffer, std::uint32_t size, const char* operation);
  // `ok` is the write's own precondition beside the open key and the name.
  void WriteTyped(bool ok, const std::string& name, std::uint32_t type, const std::string& bytes,
                  const char* operation);
  // The key a path names below its root; none when it does not open.
  static std::unique_ptr<TRegistryKey> OpenPath(const std::string& keyPath, std::uint32_t access,
                                                TRegistryRoot& root, std::string& path);
  static std::unique_ptr<TRegistryKey> OpenPath(const std::string& keyPath, std::uint32_t access);

  std::string subKey_;
  TRegistryRoot root_ = TRegistryRoot::LocalMachine;
  TOURegOptions creationOptions_ = reg_OPTION_NON_VOLATILE;
  std::uint32_t desiredAccess_ = 0xF003F;
  std::uint32_t disposition_ = 0;
  int lastError_ = 0;
  std::unique_ptr<TRegistryKey> key_;
};

}  // namespace quorlen
