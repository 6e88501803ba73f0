// Where the system is installed and which version it is, as the update
// checker finds them.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/base/qv_exception.h"
#include "common/system/system_helpers.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "tools/maintenance/definition_file.h"
#include "tools/maintenance/ou_registry.h"

namespace quorlen {

namespace {

constexpr const char* kProductKey = "SOFTWARE\\Quorlen";

struct VersionMark {
  int major;
  const char* pattern;  // four bytes
  std::size_t length;   // bytes taken from the start of the pattern
};

constexpr VersionMark kVersionMarks[] = {{1, "1.1.", 6}, {2, "2.0.", 5}, {3, "3.0.", 5}};

constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

std::string ReadProductValue(const std::string& name) {
  TOURegistry reg;
  reg.RootKey = hkey_LOCAL_MACHINE;
  reg.SetSubKey(kProductKey);
  reg.AccessMask.key_ALL_ACCESS = false;
  reg.AccessMask.key_READ = true;
  reg.OpenKey(false);
  return reg.ReadString(name);
}

std::string InstalledVersionFrom(const std::string& registryVersion, const std::string& serverProgram) {
  const int major = DefinitionFile::GetMajor(registryVersion);
  if (major >= 4) return registryVersion;
  const VersionMark* mark = nullptr;
  for (const VersionMark& m : kVersionMarks) {
    if (m.major == major) mark = &m;
  }
  const auto cannotOpen = [&] {
    return EQuorlenError("Cannot open file \"" + serverProgram + "\". " + std::strerror(errno));
  };
  if (mark == nullptr) {
    // No mark to look for: the server program need only be there. It is not
    // read, since the installation makes it readable by root alone (its
    // process is then undumpable from the exec), and the checker runs as
    // whoever asks.
    struct stat st {};
    if (::stat(serverProgram.c_str(), &st) != 0) throw cannotOpen();
    return {};
  }
  std::ifstream in(serverProgram, std::ios::binary);
  if (!in) throw cannotOpen();

  // Read in blocks; the window keeps the last bytes of the previous block so
  // that a mark across two blocks is found. The windows stay responsive.
  std::string window;
  std::string block(kBlockSize, '\0');
  auto readBlock = [&] {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    window.append(block, 0, got);
    PumpMessages();
    return got > 0;
  };
  const std::size_t patternLength = std::strlen(mark->pattern);
  while (readBlock()) {
    const std::size_t at = window.find(mark->pattern);
    if (at != std::string::npos) {
      while (window.size() < at + mark->length && readBlock()) {
      }
      const std::string found = window.substr(at, mark->length);
      return found.substr(0, found.find('\0'));
    }
    if (window.size() >= patternLength) window.erase(0, window.size() - (patternLength - 1));
  }
  return {};
}

std::string DefinitionFile::ReadRegistryVersion() { return ReadProductValue("Version"); }

std::string DefinitionFile::GetInstalledVersion() const {
  if (GetInstallDir().empty()) return {};
  return InstalledVersionFrom(ReadRegistryVersion(), serverProgram_);
}

std::string GetInstallDir() {
  const std::string value = ReadProductValue("INSTALLDIR");
  if (value.empty()) return InstallDir();
  std::string folder = MapPath(value);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace quorlen
