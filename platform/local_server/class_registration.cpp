/*
 * Keeps a class id's server program as the default value of its registry key: registering creates
 * the key and writes the path, looking up reads it back, and unregistering deletes the value.
 */
#include "platform/local_server/class_registration.h"

#include "platform/local_server/socket_paths.h"
#include "platform/registry_store.h"

namespace quorlen {

namespace {

// HKEY_CLASSES_ROOT\<class id>\LocalServer32, default value: the program.
std::string ServerKeyPath(const std::string& classId) { return classId + "\\LocalServer32"; }

}  // namespace

bool RegisterLocalServerClass(const std::string& classId, const std::string& programPath) {
  // The empty test must come before front(), which is undefined on an empty string.
  if (ServerNameOfClass(classId).empty() || programPath.empty() || programPath.front() != '/') return false;
  bool created = false;
  int error = 0;
  auto key = TRegistryKey::Create(TRegistryRoot::ClassesRoot, ServerKeyPath(classId), reg_access::Write, "",
                                  created, error);
  return key && key->SetValue("", programPath) == 0;
}

bool UnregisterLocalServerClass(const std::string& classId) {
  int error = 0;
  auto key = TRegistryKey::Open(TRegistryRoot::ClassesRoot, ServerKeyPath(classId), reg_access::Write, error);
  // Only the default value is deleted here, not the key.
  return key && key->DeleteValue("") == 0;
}

bool LookUpLocalServerClass(const std::string& classId, std::string& programPath) {
  // Cleared first, so a failed open leaves no earlier path with the caller.
  programPath.clear();
  int error = 0;
  auto key = TRegistryKey::Open(TRegistryRoot::ClassesRoot, ServerKeyPath(classId), reg_access::QueryValue, error);
  return key && key->QueryValue("", programPath) == 0 && !programPath.empty();
}

}  // namespace quorlen
