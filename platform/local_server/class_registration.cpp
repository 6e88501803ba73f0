#include "platform/local_server/class_registration.h"

#include "platform/ini_file.h"
#include "platform/local_server/socket_paths.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kServerPathValue = "LocalServer32";

std::string RegistrationFile() {
  return JoinPath(JoinPath(QuorlenRoot(), "registry"), "LocalServers.ini");
}

}  // namespace

bool RegisterLocalServerClass(const std::string& classId, const std::string& programPath) {
  if (ServerNameOfClass(classId).empty() || programPath.empty() || programPath.front() != '/') return false;
  if (!ForceDirectories(JoinPath(QuorlenRoot(), "registry"))) return false;
  TMemIniFile file(RegistrationFile());
  file.WriteString(classId, kServerPathValue, programPath);
  return file.UpdateFile();
}

bool UnregisterLocalServerClass(const std::string& classId) {
  TMemIniFile file(RegistrationFile());
  if (!file.SectionExists(classId)) return false;
  file.EraseSection(classId);
  return file.UpdateFile();
}

bool LookUpLocalServerClass(const std::string& classId, std::string& programPath) {
  const TMemIniFile file(RegistrationFile());
  programPath = file.ReadString(classId, kServerPathValue, "");
  return !programPath.empty();
}

}  // namespace quorlen
