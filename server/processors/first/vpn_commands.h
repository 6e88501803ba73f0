#pragma once
// The programs behind the VPN and ping checks of the first processor's IP
// connection. The code knows none of them: the installation names each one in
// "$QUORLEN_ROOT/etc/vpn.ini", one section per command:
//
//   [CONNECT]      PROGRAM=/opt/vpn/bin/vpnclient   ARG1=connect  ARG2={PROFILE}
//                  PROFILES=/opt/vpn/Profiles   (folder of the "*.pcf" profiles;
//                                                a relative one lies below PROGRAM's
//                                                folder; default "Profiles" there)
//   [DISCONNECT]   PROGRAM=...  ARG1=disconnect
//   [STATUS]       PROGRAM=...  ARG1=stat
//   [PING]         PROGRAM=/usr/bin/ping  ARG1=-c  ARG2=1  ARG3=-W  ARG4=2  ARG5={HOST}
//
// PROGRAM is an absolute path; ARG1, ARG2 ... are the arguments one by one (up
// to the first number missing). An argument that is exactly "{PROFILE}" or
// "{HOST}" stands for the profile's name or the host. A VPN section that is
// absent means no VPN client is set up for that command; without [PING] the
// system's ping runs as shown above.
//
// The programs run with the server's rights, so the file is refused as a whole,
// with a trace line, when anyone but its owner may write it, when its owner is
// neither root nor the server's own user, or when a PROGRAM is not an
// absolute path.
#include <string>
#include <vector>

namespace quorlen {

enum class TVpnCommandKind { Connect, Disconnect, Status, Ping };

struct TVpnCommand {
  std::string program;
  std::vector<std::string> arguments;

  // The argument vector with every argument that is exactly `placeholder`
  // replaced by `value` as one whole argument.
  std::vector<std::string> Argv(const std::string& placeholder = {}, const std::string& value = {}) const;
};

inline constexpr const char* kProfilePlaceholder = "{PROFILE}";
inline constexpr const char* kHostPlaceholder = "{HOST}";

class TVpnCommands {
 public:
  // Reads the file afresh. A refusal is traced as "ERROR: <operation>- ...".
  explicit TVpnCommands(const std::string& operation);

  static std::string FileName();
  // "[CONNECT]" and so on, as the file names the command's section.
  static std::string SectionOf(TVpnCommandKind kind);

  bool Refused() const { return refused_; }
  // Null when the command is not set up or the file was refused; the ping is
  // always there unless the file was refused.
  const TVpnCommand* Find(TVpnCommandKind kind) const;
  // The connect program's folder, and the folder of its profiles; both empty
  // when the connect command is not set up.
  std::string InstallFolder() const;
  std::string ProfilesFolder() const;

 private:
  bool Load(const std::string& fileName, std::string& reason);

  bool refused_ = false;
  bool present_[4] = {false, false, false, false};
  TVpnCommand commands_[4];
  std::string profiles_;
};

}  // namespace quorlen
