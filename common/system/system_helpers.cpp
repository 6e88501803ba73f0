#include "common/system/system_helpers.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "common/system/ou_reg.h"
#include "common/system/transact_log.h"
#include "platform/settings_changes.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/program_trust.h"
#include "platform/settings_pass.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

const char* const kXdgOpen = "/usr/bin/xdg-open";

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

bool HasExeExtension(const std::string& name) {
  return name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0;
}

// Callers name the system's programs as they are known on Windows
// ("RivuvirUR.exe", "C:\TWL\KDRConfigModem.exe"); such a program is never
// taken from the data folders (the group writes them) but only from beside
// the running program, where ProgramPath finds it.
std::string ResolveProgram(const std::string& mapped, const std::string& name) {
  return HasExeExtension(name) ? ProgramPath(name) : mapped;
}

// Starts the program when it may run (program_trust.h); traced otherwise.
bool StartTrusted(const std::vector<std::string>& argv, const std::string& workingFolder) {
  if (const std::string refusal = UntrustedProgramReason(argv.front()); !refusal.empty()) {
    TransactLog(true, 0, "ERROR: " + refusal);
    return false;
  }
  return StartDetached(argv, workingFolder);
}

std::string ReadInstallDir() {
  std::string folder;
  try {
    TOUReg reg;
    reg.RootKey = hkey_LOCAL_MACHINE;
    reg.SetKey("SOFTWARE\\Quorlen");
    reg.AccessMask.key_ALL_ACCESS = false;
    reg.AccessMask.key_READ = true;
    if (reg.OpenKey(false)) folder = reg.ReadString("INSTALLDIR");
  } catch (...) {
    folder.clear();
  }
  // The program's own folder is not the data folder on this system, so the
  // fallback is the installation folder below the system root.
  if (folder.empty()) return JoinPath(QuorlenRoot(), "Quorlen");
  return WithoutTrailingSeparators(MapPath(folder));
}

}  // namespace

std::string InstallDir() {
  // Every trace line and settings path of a request asks. Read once by a
  // pass of the request loop, it serves this thread's passes within a look's
  // time (settings_pass.h), as the registry file it comes from does, until
  // a settings or registry file changes (settings_changes.h); outside a pass
  // it is read afresh.
  struct TKept {
    std::int64_t at = 0;       // when the pass that read it began
    std::int64_t takenAt = 0;  // when the last pass that took it began
    std::uint64_t changes = 0;  // SettingsChanges() then
    std::string root;
    std::string installDir;
  };
  thread_local TKept kept;
  std::int64_t began = 0;
  if (!TSettingsPass::BeganAt(began)) return ReadInstallDir();
  const std::uint64_t changes = SettingsChanges();
  if (kept.at != 0 && kept.changes == changes) {
    if (kept.takenAt == began) return kept.installDir;
    if (TSettingsPass::StillFresh(kept.at) && kept.root == QuorlenRoot()) {
      kept.takenAt = began;
      return kept.installDir;
    }
  }
  kept = {began, began, changes, QuorlenRoot(), ReadInstallDir()};
  return kept.installDir;
}

bool IsServerRunning() { return TNamedLock::IsHeld(kServerLockName); }

std::string ProgramPath(const std::string& name) {
  std::string base = name;
  const size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  if (HasExeExtension(base)) base.resize(base.size() - 4);
  return JoinPath(OwnExecutableFolder(), base);
}

std::string InstallDirFilePath(const std::string& file) {
  std::string path = MapPath(file);
  if (!path.empty() && path[0] != '/') path = JoinPath(InstallDir(), path);
  return ResolveProgram(path, file);
}

void ShellOpenInInstallDir(const std::string& file) {
  const std::string folder = InstallDir();
  const std::string path = InstallDirFilePath(file);
  const std::string workingFolder = DirectoryExists(folder) ? folder : std::string();
  // Anything else is a document, opened by the desktop's opener as one: a
  // file of the installation folder is never run, whatever its mode.
  if (HasExeExtension(file)) {
    (void)StartTrusted({path}, workingFolder);
  } else {
    StartDetached({kXdgOpen, path}, workingFolder);
  }
}

void RunAndWait(const std::string& program, const std::vector<std::string>& parameters) {
  if (program.empty()) return;
  std::vector<std::string> argv{ResolveProgram(MapPath(program), program)};
  argv.insert(argv.end(), parameters.begin(), parameters.end());
  if (const std::string refusal = UntrustedProgramReason(argv.front()); !refusal.empty()) {
    TransactLog(true, 0, "ERROR: " + refusal);
    return;
  }
  int error = 0;
  const pid_t pid = SpawnProcess(argv, {}, error);
  if (pid > 0) WaitForProcess(pid);
}

void AppendLineToFile(const std::string& path, const std::string& text) {
  const int fd = OpenForAppend(MapPath(path), kGroupWriteFileMode);
  if (fd < 0) return;
  const std::string line = text + "\r\n";
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace quorlen
