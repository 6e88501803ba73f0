/*
 * Wraps one registry key and gives typed access to its values. The public fields and the sub key
 * describe what to open, and OpenKey or CreateKey turns them into key_, on which the value and sub
 * key methods work. Typed writes turn their value into bytes and pass through WriteTyped; the
 * numeric reads share ReadFixed. KeyExists, SaveKey, RestoreKey and UnLoadKey take a full path
 * instead, open a key of their own and leave key_ alone. Some failures are reported through Failed
 * or CheckValueCall, others only show in the return value, so callers depend on which kind a
 * method is.
 */
#include "tools/maintenance/ou_registry.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/base/qv_exception.h"
#include "platform/error_info.h"

namespace quorlen {

namespace {

// The component's kind for each stored kind, in the store's numbering.
constexpr TOURegDataType kDataTypes[] = {
    reg_NONE, reg_SZ, reg_EXPAND_SZ, reg_BINARY, reg_DWORD, reg_DWORD_BIG_ENDIAN, reg_LINK, reg_MULTI_SZ,
    reg_RESOURCE_LIST,
};
// The table is indexed by the stored type, whose numbers differ from the enum's own: stored type 4
// gives reg_DWORD, which is 1 in the enum. Its length, 9, is the bound to test before indexing.
constexpr std::uint32_t kKnownTypes = sizeof(kDataTypes) / sizeof(kDataTypes[0]);

// Copies the value's memory as it is, so the bytes are in the machine's order and a read must copy
// them into the same type. T must be trivially copyable.
template <typename T>
std::string BytesOf(const T& value) {
  std::string bytes(sizeof(T), '\0');
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

}  // namespace

TOURegistry::~TOURegistry() { CloseKey(); }

void TOURegistry::Report(const std::string& text) {
  // With a handler this method returns, so the code after a report still runs and has to cope with
  // a closed key or a bad argument. Without one, the exception ends the operation.
  if (OnError) {
    OnError(*this, text);
    return;
  }
  throw EQuorlenError(text);
}

bool TOURegistry::Failed(int error) {
  // Stored before the report, because GetRegError builds its text from this field. A success
  // stores 0 and so clears an older error.
  lastError_ = error;
  if (error != 0) Report(GetRegError());
  return error != 0;
}

void TOURegistry::CheckValueCall(bool ok, const char* operation) {
  if (!ok) Insufficient(operation);
}

// A failed open is kept in lastError_ but not reported; with canCreate, CreateKey then makes its
// own attempt and records its own result. key_ is replaced only on success, so a key opened
// earlier stays open when this returns false.
bool TOURegistry::OpenKey(bool canCreate) {
  root_ = RegistryRootOf(RootKey);
  desiredAccess_ = AccessMask.DesiredAccess();
  int error = 0;
  if (auto key = TRegistryKey::Open(root_, subKey_, desiredAccess_, error)) {
    key_ = std::move(key);
    return true;
  }
  lastError_ = error;
  return canCreate ? CreateKey() : false;
}

bool TOURegistry::CreateKey() {
  root_ = RegistryRootOf(RootKey);
  creationOptions_ = Options;
  desiredAccess_ = AccessMask.DesiredAccess();
  bool created = false;
  int error = 0;
  auto key = TRegistryKey::Create(root_, subKey_, desiredAccess_, Class, created, error);
  // The error counts only when no key came back. Past this line the create has succeeded, so a
  // failed one leaves key_ and disposition_ as they were.
  if (Failed(key ? 0 : error)) return false;
  key_ = std::move(key);
  disposition_ = created ? TOUReg::kRegCreatedNewKey : TOUReg::kRegOpenedExistingKey;
  return true;
}

void TOURegistry::CloseKey() { key_.reset(); }

bool TOURegistry::RegistryConnect(const std::string& /*computerName*/) { return false; }

std::optional<TRegistryRoot> TOURegistry::GetHKey(const std::string& keyPath) {
  TRegistryRoot root;
  std::string path;
  if (!SplitRootedKeyPath(keyPath, root, path)) return std::nullopt;
  return root;
}

std::string TOURegistry::GetRegError() const { return lastError_ == 0 ? std::string() : SystemErrorMessage(lastError_); }

bool TOURegistry::DeleteKey(const std::string& name) {
  if (!key_ || name.empty()) return false;
  // The code is kept for GetRegError, but nothing is reported or raised; DeleteValue and LoadKey
  // work the same way. A closed key or an empty name has already returned and leaves lastError_
  // unchanged.
  lastError_ = key_->DeleteSubKey(name);
  return lastError_ == 0;
}

bool TOURegistry::DeleteValue(const std::string& name) {
  if (!key_ || name.empty()) return false;
  lastError_ = key_->DeleteValue(name);
  return lastError_ == 0;
}

// False can also mean that no key is open or that the query failed; neither case is recorded or
// reported.
bool TOURegistry::HasSubKeys() {
  TRegistryKeyInfo info;
  return key_ && key_->QueryInfo(info) == 0 && info.subKeys > 0;
}

bool TOURegistry::GetKeyInfo(TOURegKeyInfo& info) {
  if (!key_) return false;
  TRegistryKeyInfo stored;
  if (Failed(key_->QueryInfo(stored))) return false;
  // The store keeps no class texts and no security descriptors.
  info = TOURegKeyInfo{};
  info.SubKeys = stored.subKeys;
  info.MaxSubKeyLength = stored.maxSubKeyLength;
  info.Values = stored.values;
  info.MaxValueNameLength = stored.maxValueNameLength;
  info.MaxValueLength = stored.maxValueLength;
  info.LastWriteTime.LowDateTime = static_cast<std::uint32_t>(stored.lastWriteTime);
  // The 64-bit time is split into halves: 0x01D9000012345678 gives a high part of 0x01D90000 and a
  // low part of 0x12345678.
  info.LastWriteTime.HighDateTime = static_cast<std::uint32_t>(stored.lastWriteTime >> 32);
  return true;
}

// A closed key leaves the caller's list untouched, while a failed enumeration leaves it empty.
// Names are collected in a local list first, so a partial result is not handed out.
void TOURegistry::GetKeyNames(std::vector<std::string>& list) {
  if (!key_) return;
  list.clear();
  std::vector<std::string> names;
  if (key_->EnumSubKeys(names) == 0) list = std::move(names);
}

void TOURegistry::GetValueNames(std::vector<std::string>& list) {
  if (!key_) return;
  list.clear();
  std::vector<std::pair<std::string, std::string>> values;
  if (key_->EnumValues(values) != 0) return;
  for (auto& value : values) list.push_back(std::move(value.first));
}

bool TOURegistry::GetDataInfo(const std::string& name, TOURegDataInfo& info) {
  if (!key_ || name.empty()) return false;
  std::uint32_t type = 0;
  std::string data;
  if (key_->QueryTypedValue(name, type, data) != 0) return false;
  // A stored type beyond the table leaves DataType as the caller passed it in, which is reg_NONE
  // for a fresh structure. The size is set either way.
  if (type < kKnownTypes) info.DataType = kDataTypes[type];
  info.DataSize = static_cast<std::uint32_t>(data.size());
  return true;
}

// Tells two cases apart: 0 for a closed key, an empty name or a value without data, and -1 when
// the query fails, as for a missing value.
int TOURegistry::GetDataSize(const std::string& name) {
  if (!key_ || name.empty()) return 0;
  TOURegDataInfo info;
  return GetDataInfo(name, info) ? static_cast<int>(info.DataSize) : -1;
}

TOURegDataType TOURegistry::GetDataType(const std::string& name) {
  if (!key_ || name.empty()) return reg_NONE;
  std::uint32_t type = 0;
  std::string data;
  if (key_->QueryTypedValue(name, type, data) != 0 || type >= kKnownTypes) return reg_NONE;
  return kDataTypes[type];
}

bool TOURegistry::ValueExists(const std::string& name) {
  if (!key_ || name.empty()) Insufficient("ValueExists");
  // Tested again because a handler may have let the report above return, and key_ is dereferenced
  // below.
  if (!key_) return false;
  std::string data;
  return key_->QueryValue(name, data) == 0;
}

bool TOURegistry::LoadKey(const std::string& subKey, const std::string& file) {
  if (!key_ || subKey.empty() || file.empty()) return false;
  lastError_ = key_->LoadTree(subKey, file);
  return lastError_ == 0;
}

// Splits the path into root and remainder, hands both back through the references and opens the
// key with the given rights. The error code is dropped, so callers learn only that there is no
// key, and lastError_ does not change.
std::unique_ptr<TRegistryKey> TOURegistry::OpenPath(const std::string& keyPath, std::uint32_t access,
                                                    TRegistryRoot& root, std::string& path) {
  if (!SplitRootedKeyPath(keyPath, root, path)) return nullptr;
  int error = 0;
  return TRegistryKey::Open(root, path, access, error);
}

std::unique_ptr<TRegistryKey> TOURegistry::OpenPath(const std::string& keyPath, std::uint32_t access) {
  TRegistryRoot root;
  std::string path;
  return OpenPath(keyPath, access, root, path);
}

// A key that is there but cannot be opened for reading counts as missing.
bool TOURegistry::KeyExists(const std::string& keyPath) {
  return !keyPath.empty() && OpenPath(keyPath, reg_access::Read) != nullptr;
}

bool TOURegistry::SaveKey(const std::string& keyPath, const std::string& file) {
  if (keyPath.empty() || file.empty()) return false;
  const auto key = OpenPath(keyPath, reg_access::Read);
  return key && key->SaveTree(file) == 0;
}

bool TOURegistry::RestoreKey(const std::string& keyPath, const std::string& file) {
  if (keyPath.empty() || file.empty()) return false;
  const auto key = OpenPath(keyPath, reg_access::Write);
  return key && key->RestoreTree(file) == 0;
}

bool TOURegistry::UnLoadKey(const std::string& keyPath) {
  if (keyPath.empty()) return false;
  TRegistryRoot root;
  std::string path;
  // The open tests that the key can be read and fills root and path, which UnloadTree needs.
  if (!OpenPath(keyPath, reg_access::Read, root, path)) return false;  // closed again at once
  return TRegistryKey::UnloadTree(root, path) == 0;
}

void TOURegistry::MoveKey(const std::string& /*from*/, const std::string& /*to*/, bool /*deleteOld*/) {
  Report("MoveKey: not implemented yet.");
}

void TOURegistry::RenameValue(const std::string& /*oldName*/, const std::string& /*newName*/) {
  Report("RenameValue: not implemented yet.");
}

bool TOURegistry::ReplaceKey(const std::string& /*key*/, const std::string& /*newFile*/,
                             const std::string& /*oldFile*/) {
  Report("ReplaceKey: not implemented yet.");
  return false;
}

std::uint32_t TOURegistry::ReadBinaryData(const std::string& name, void* buffer, std::uint32_t size) {
  CheckValueCall(key_ && !name.empty() && buffer != nullptr && size > 0, "ReadBinaryData");
  std::uint32_t type = 0;
  std::string data;
  int error = key_ ? key_->QueryTypedValue(name, type, data) : EBADF;
  if (error == 0 && buffer != nullptr && data.size() > size) error = ERANGE;
  // A value that is too large is reported and its full size returned, with the buffer untouched:
  // 20 stored bytes and a 16-byte buffer give 20. Callers with a handler must therefore compare
  // the result with their buffer size before using the data.
  if (Failed(error)) return error == ERANGE ? static_cast<std::uint32_t>(data.size()) : 0;
  if (buffer != nullptr) std::memcpy(buffer, data.data(), data.size());
  return static_cast<std::uint32_t>(data.size());
}

// Accepts a value of up to size bytes. A shorter one fills only the front of the buffer, so
// callers must zero it first: two stored bytes read by ReadInteger leave the other two at 0. A
// longer one is reported as ERANGE and copies nothing. With a handler set, a closed key gives two
// reports, one for the precondition and one for EBADF.
bool TOURegistry::ReadFixed(const std::string& name, void* buffer, std::uint32_t size, const char* operation) {
  CheckValueCall(key_ && !name.empty(), operation);
  std::uint32_t type = 0;
  std::string data;
  int error = key_ ? key_->QueryTypedValue(name, type, data) : EBADF;
  if (error == 0 && data.size() > size) error = ERANGE;
  if (Failed(error)) return false;
  std::memcpy(buffer, data.data(), data.size());
  return !data.empty();
}

bool TOURegistry::ReadBool(const std::string& name) {
  unsigned char bytes[4] = {};
  return ReadFixed(name, bytes, sizeof bytes, "ReadBool") && bytes[0] != 0;
}

std::int64_t TOURegistry::ReadCurrency(const std::string& name) {
  std::int64_t value = 0;
  // The result can be ignored because value stays 0 when nothing is copied. With a handler set, a
  // failed read and a stored 0 therefore look alike; the other numeric reads behave the same way.
  ReadFixed(name, &value, sizeof value, "ReadCurrency");
  return value;
}

double TOURegistry::ReadDateTime(const std::string& name) {
  double value = 0;
  ReadFixed(name, &value, sizeof value, "ReadDateTime");
  return value;
}

double TOURegistry::ReadFloat(const std::string& name) {
  double value = 0;
  ReadFixed(name, &value, sizeof value, "ReadFloat");
  return value;
}

std::int32_t TOURegistry::ReadInteger(const std::string& name) {
  std::int32_t value = 0;
  ReadFixed(name, &value, sizeof value, "ReadInteger");
  return value;
}

std::string TOURegistry::ReadString(const std::string& name) {
  CheckValueCall(key_ && !name.empty(), "ReadString");
  if (!key_) return {};
  std::uint32_t type = 0;
  std::string data;
  // The limit applies to the stored bytes, terminator included, so the longest text returned has
  // 1023 characters.
  if (key_->QueryTypedValue(name, type, data) != 0 || data.empty() || data.size() > kReadStringLimit) return {};
  // Drops the terminator that the string writes append: "abc" is stored as four bytes and comes
  // back as three characters.
  data.pop_back();
  return data;
}

void TOURegistry::WriteTyped(bool ok, const std::string& name, std::uint32_t type, const std::string& bytes,
                             const char* operation) {
  // Only a plain string may have an empty name; for other types that is a failed precondition.
  CheckValueCall(ok && key_ && (!name.empty() || type == reg_type::Sz), operation);
  // The writes return nothing, so a caller with a handler learns of a failure only there or from
  // GetRegError.
  Failed(key_ ? key_->SetTypedValue(name, type, bytes) : EBADF);
}

void TOURegistry::WriteBinaryData(const std::string& name, const void* buffer, std::uint32_t size) {
  // Null is handled before the string is built, since constructing one from a null pointer is
  // undefined.
  const std::string bytes = buffer ? std::string(static_cast<const char*>(buffer), size) : std::string();
  WriteTyped(buffer != nullptr, name, reg_type::Binary, bytes, "WriteBinaryData");
}

void TOURegistry::WriteBool(const std::string& name, bool value) {
  WriteTyped(true, name, reg_type::Dword, BytesOf<std::uint32_t>(value ? 1 : 0), "WriteBool");
}

// The caller does the scaling: 12.34 is passed as 123400 and stored as eight raw bytes, which
// ReadCurrency copies back.
void TOURegistry::WriteCurrency(const std::string& name, std::int64_t scaled) {
  WriteTyped(true, name, reg_type::Binary, BytesOf(scaled), "WriteCurrency");
}

void TOURegistry::WriteDate(const std::string& name, double value) {
  WriteTyped(true, name, reg_type::Binary, BytesOf(value), "WriteDate");
}

void TOURegistry::WriteExpandString(const std::string& name, const std::string& text) {
  WriteTyped(true, name, reg_type::ExpandSz, text + '\0', "WriteExpandString");
}

void TOURegistry::WriteFloat(const std::string& name, double value) {
  WriteTyped(true, name, reg_type::Binary, BytesOf(value), "WriteFloat");
}

void TOURegistry::WriteInteger(const std::string& name, std::int32_t value) {
  WriteTyped(true, name, reg_type::Dword, BytesOf(value), "WriteInteger");
}

void TOURegistry::WriteString(const std::string& name, const std::string& text) {
  // The one write that takes an empty name: the key's default value.
  WriteTyped(true, name, reg_type::Sz, text + '\0', "WriteString");
}

}  // namespace quorlen
