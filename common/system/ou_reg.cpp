/*
 * Works on one registry key, held open in key_. Opening or creating turns the public root and
 * access switches into a root handle and access bits, and success replaces the held key; reads,
 * writes and deletions then go through that key. KeyExists and SplitRootedKeyPath start from a
 * full path instead and leave the object's key alone. Reported failures pass through ReportError,
 * which calls the handler or throws, so code after a report runs only when a handler is set.
 */
#include "common/system/ou_reg.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "common/base/qv_exception.h"
#include "platform/ascii_text.h"
#include "platform/error_info.h"
#include "platform/prompt.h"

namespace quorlen {

namespace {

struct AccessSwitch {
  // A pointer to member lets one loop test each switch on whichever mask it is given.
  bool TRSAccessMask::*flag;
  std::uint32_t right;
};

// In the order the switches are added.
constexpr AccessSwitch kAccessSwitches[] = {
    {&TRSAccessMask::key_ALL_ACCESS, reg_access::AllAccess},
    {&TRSAccessMask::key_CREATE_LINK, reg_access::CreateLink},
    {&TRSAccessMask::key_CREATE_SUB_KEY, reg_access::CreateSubKey},
    {&TRSAccessMask::key_ENUMERATE_SUB_KEYS, reg_access::EnumerateSubKeys},
    {&TRSAccessMask::key_EXECUTE, reg_access::Execute},
    {&TRSAccessMask::key_NOTIFY, reg_access::Notify},
    {&TRSAccessMask::key_QUERY_VALUE, reg_access::QueryValue},
    {&TRSAccessMask::key_READ, reg_access::Read},
    {&TRSAccessMask::key_SET_VALUE, reg_access::SetValue},
    {&TRSAccessMask::key_WRITE, reg_access::Write},
};

// Longest value name and data the enumerations make room for.
constexpr size_t kEnumLimit = 16383;

}  // namespace

TRegistryRoot RegistryRootOf(TRootKey key) {
  switch (key) {
    case hkey_CLASSES_ROOT: return TRegistryRoot::ClassesRoot;
    case hkey_CURRENT_USER: return TRegistryRoot::CurrentUser;
    case hkey_LOCAL_MACHINE: return TRegistryRoot::LocalMachine;
    case hkey_USERS: return TRegistryRoot::Users;
  }
  // Reached only with a value outside the four enumerators, which the enum's fixed underlying type
  // can hold.
  return TRegistryRoot::LocalMachine;
}

bool SplitRootedKeyPath(const std::string& fullPath, TRegistryRoot& root, std::string& path) {
  std::string rest = fullPath;
  while (!rest.empty() && rest.front() == '\\') rest.erase(0, 1);
  const size_t slash = rest.find('\\');
  if (slash == std::string::npos) return false;
  if (!ParseRegistryRootName(rest.substr(0, slash), root)) return false;
  // Later backslashes stay in the path: \HKEY_USERS\A\B gives A\B, while a root name followed by
  // one last backslash gives an empty path.
  path = rest.substr(slash + 1);
  return true;
}

std::uint32_t TRSAccessMask::DesiredAccess() const {
  std::uint32_t access = 0;
  for (const AccessSwitch& s : kAccessSwitches) {
    // The rights are joined with OR, so other switches cannot narrow key_ALL_ACCESS while it is
    // on. With every switch off the result is 0.
    if (this->*s.flag) access |= s.right;
  }
  return access;
}

TOUReg::~TOUReg() { CloseKey(); }

void TOUReg::ReportError(const std::string& text) {
  if (OnError) {
    OnError(*this, text);
    // Control goes back to the operation that failed, so each caller has to stop by itself after a
    // report.
    return;
  }
  throw EQuorlenError(text);
}

void TOUReg::DeriveRoot() { rootHandle_ = RegistryRootOf(RootKey); }

void TOUReg::DeriveCreationOptions() {
  if (Options <= reg_OPTION_BACKUP_RESTORE) creationOptions_ = Options;
}

void TOUReg::SetKey(const std::string& path) {
  if (!path.empty() && path[0] == '\\') {
    // This refusal does not pass through ReportError: OnError is not called.
    ShowMessage("This value must not begin with the backslash character.");
    return;
  }
  subKey_ = path;
}

bool TOUReg::OpenKey(bool canCreate) {
  DeriveRoot();
  desiredAccess_ = AccessMask.DesiredAccess();
  int error = 0;
  if (auto key = TRegistryKey::Open(rootHandle_, subKey_, desiredAccess_, error)) {
    key_ = std::move(key);
    return true;
  }
  // The error of the failed open is dropped here; if creation is tried and fails as well,
  // CreateKey reports its own error.
  return canCreate ? CreateKey() : false;
}

bool TOUReg::CreateKey() {
  DeriveRoot();
  DeriveCreationOptions();
  desiredAccess_ = AccessMask.DesiredAccess();
  bool created = false;
  int error = 0;
  if (auto key = TRegistryKey::Create(rootHandle_, subKey_, desiredAccess_, Class, created, error)) {
    key_ = std::move(key);
    disposition_ = created ? kRegCreatedNewKey : kRegOpenedExistingKey;
    return true;
  }
  ReportError(SystemErrorMessage(error));
  return false;
}

void TOUReg::CloseKey() { key_.reset(); }

std::string TOUReg::ReadString(const std::string& name) {
  if (!key_) ReportError("Insufficient Criteria: ReadString");
  if (!key_) return {};
  std::string data;
  if (key_->QueryValue(name, data) != 0) return {};
  // The stored text carries its terminator, which must fit the buffer too.
  if (data.size() + 1 > kReadBufferSize) return {};
  // The longest text that gets here has 1023 bytes, since 1023 + 1 just fits the 1024 of the
  // buffer.
  return data;
}

void TOUReg::WriteString(const std::string& name, const std::string& text) {
  if (!key_) {
    ReportError("Insufficient Criteria: WriteString");
    // Carrying on, the write has no key to go to.
    ReportError(SystemErrorMessage(EBADF));
    return;
  }
  const int error = key_->SetValue(name, text);
  if (error != 0) ReportError(SystemErrorMessage(error));
}

bool TOUReg::ValueExists(const std::string& name) {
  // The try encloses the report too: without a handler ReportError throws, and the catch turns
  // that into false.
  try {
    if (!key_ || name.empty()) ReportError("Insufficient Criteria: ValueExists");
    if (!key_) return false;
    std::vector<std::pair<std::string, std::string>> values;
    if (key_->EnumValues(values) != 0) return false;
    const std::string wanted = UpperCase(name);
    for (const auto& [valueName, data] : values) {
      if (valueName.size() > kEnumLimit) break;  // the enumeration fails there
      if (UpperCase(valueName) == wanted) return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

bool TOUReg::DeleteValue(const std::string& name) {
  if (!key_ || name.empty()) return false;
  return key_->DeleteValue(name) == 0;
}

bool TOUReg::DeleteValuesByData(const std::string& text) {
  if (!key_ || text.empty()) {
    ReportError("Insufficient Criteria: DeleteValuesByData");
    // Even when a handler lets the operation carry on there is nothing it
    // could safely compare against.
    return false;
  }
  std::vector<std::pair<std::string, std::string>> values;
  if (key_->EnumValues(values) != 0) return false;
  const std::string wanted = UpperCase(text);
  std::vector<std::string> matching;
  for (const auto& [valueName, data] : values) {
    // A value too large for the enumeration's room is skipped, not compared.
    if (valueName.size() > kEnumLimit || data.size() + 1 > kEnumLimit) continue;
    // Data of up to 16382 bytes is compared, as 16382 + 1 equals kEnumLimit. Only names are
    // gathered here; the deleting waits until the walk is over.
    if (UpperCase(data) == wanted) matching.push_back(valueName);
  }
  for (const std::string& valueName : matching) DeleteValue(valueName);
  // Tells whether something matched; the results of the single deletions do not enter into it.
  return !matching.empty();
}

bool TOUReg::KeyExists(const std::string& fullPath) {
  TRegistryRoot root;
  std::string path;
  if (!SplitRootedKeyPath(fullPath, root, path)) return false;
  int error = 0;
  // The key opened for the test is not kept. Whatever makes the open fail, a refused read
  // included, gives false.
  return TRegistryKey::Open(root, path, reg_access::Read, error) != nullptr;
}

}  // namespace quorlen
