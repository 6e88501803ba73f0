/*
 * Loads from vpn.ini the programs that connect, disconnect, query and ping a VPN, each with its
 * argument list, and answers which are set up and where the client's profiles lie. The constructor
 * does all the loading; the lookups afterwards only read what it stored. With no file just the
 * built-in ping remains, while a file that fails a check leaves no command at all, ping included.
 */
#include "server/processors/first/vpn_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include "common/system/transact_log.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

struct TCommandSection {
  TVpnCommandKind kind;
  const char* name;
};

// In the order of TVpnCommandKind.
constexpr TCommandSection kSections[] = {
    {TVpnCommandKind::Connect, "CONNECT"},
    {TVpnCommandKind::Disconnect, "DISCONNECT"},
    {TVpnCommandKind::Status, "STATUS"},
    {TVpnCommandKind::Ping, "PING"},
};

constexpr const char* kConnectSection = "CONNECT";
constexpr const char* kProfilesFolderName = "Profiles";

// One answer is enough to tell whether a host is reachable; the wait for it is short.
TVpnCommand SystemPing() { return {"/usr/bin/ping", {"-c", "1", "-W", "2", kHostPlaceholder}}; }

// Indexes kSections, commands_ and present_ alike, so the enumerators must count up from 0 in the
// order of kSections.
std::size_t Index(TVpnCommandKind kind) { return static_cast<std::size_t>(kind); }

// "/opt/vpn/client" gives "/opt/vpn" and "/client" gives "/"; a path with no slash gives an empty
// string.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Just an argument equal to the whole placeholder is replaced, not one that contains it. An empty
// placeholder replaces nothing, so empty arguments stay empty.
std::vector<std::string> TVpnCommand::Argv(const std::string& placeholder, const std::string& value) const {
  std::vector<std::string> argv{program};
  for (const std::string& argument : arguments) {
    argv.push_back(!placeholder.empty() && argument == placeholder ? value : argument);
  }
  return argv;
}

TVpnCommands::TVpnCommands(const std::string& operation) {
  // Set before Load so that a [PING] section in the file overrides it.
  commands_[Index(TVpnCommandKind::Ping)] = SystemPing();
  present_[Index(TVpnCommandKind::Ping)] = true;
  std::string reason;
  if (Load(FileName(), reason)) return;
  refused_ = true;
  // Load may have stored some sections before it met the bad one; clearing every flag keeps a
  // half-read file from being used.
  for (bool& present : present_) present = false;
  TransactLog(true, 0, "ERROR: " + operation + "- " + FileName() + " is not used: " + reason);
}

std::string TVpnCommands::SectionOf(TVpnCommandKind kind) {
  return std::string("[") + kSections[Index(kind)].name + "]";
}

std::string TVpnCommands::FileName() { return JoinPath(JoinPath(QuorlenRoot(), "etc"), "vpn.ini"); }

bool TVpnCommands::Load(const std::string& fileName, std::string& reason) {
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0) return true;  // no file: no VPN client set up
  if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
    reason = "it belongs to another user";
    return false;
  }
  // Mode 0644 passes, 0664 is refused.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    reason = "others may write it";
    return false;
  }
  const TMemIniFile ini(fileName);
  for (const TCommandSection& section : kSections) {
    if (!ini.SectionExists(section.name)) continue;
    TVpnCommand command;
    command.program = ini.ReadString(section.name, "PROGRAM", "");
    if (command.program.empty() || command.program.front() != '/') {
      reason = std::string("PROGRAM of [") + section.name + "] is not an absolute path";
      return false;
    }
    // Numbering starts at 1 and ends at the first gap: ARG1, ARG2 and ARG4 give two arguments. A
    // key present but empty still counts.
    for (int n = 1;; ++n) {
      const std::string key = "ARG" + std::to_string(n);
      if (!ini.ValueExists(section.name, key)) break;
      command.arguments.push_back(ini.ReadString(section.name, key, ""));
    }
    commands_[Index(section.kind)] = std::move(command);
    present_[Index(section.kind)] = true;
  }
  profiles_ = ini.ReadString(kConnectSection, "PROFILES", "");
  return true;
}

// The pointer leads into this object and must not outlive it.
const TVpnCommand* TVpnCommands::Find(TVpnCommandKind kind) const {
  return present_[Index(kind)] ? &commands_[Index(kind)] : nullptr;
}

std::string TVpnCommands::InstallFolder() const {
  const TVpnCommand* connect = Find(TVpnCommandKind::Connect);
  return connect == nullptr ? std::string() : FolderOf(connect->program);
}

// With the program "/opt/vpn/client", PROFILES "sites" gives "/opt/vpn/sites". Without a connect
// command the result is empty, even when PROFILES is absolute.
std::string TVpnCommands::ProfilesFolder() const {
  const std::string folder = InstallFolder();
  if (folder.empty()) return {};
  if (profiles_.empty()) return JoinPath(folder, kProfilesFolderName);
  return profiles_.front() == '/' ? profiles_ : JoinPath(folder, profiles_);
}

}  // namespace quorlen
