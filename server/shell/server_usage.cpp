#include "server/shell/server_usage.h"

#include <algorithm>

#include "platform/system_root.h"

namespace quorlen {

namespace {

struct TSwitchHelp {
  const char* name;
  const char* text;
};

constexpr TSwitchHelp kSwitchHelp[] = {
    {"/S", "show the monitor window at start"},
    {"/T", "training mode: no processor is contacted; every request gets a test answer"},
    {"/SHUTDOWN", "end the running server (after the request it is processing)"},
    {"/U", "start the server at log-on, then end"},
    {"/UNINSTALL", "no longer start the server at log-on, then end"},
    {"/DECRYPT <file>", "print a request file moved aside at start-up, decrypted, then end"},
    {"/C", "convert the history files of earlier versions, then end"},
    {"/P", "open the server setup, then end"},
    {"--help, -h", "print this list and end"},
};

}  // namespace

bool AsksForHelp(const std::vector<std::string>& arguments) {
  return std::any_of(arguments.begin() + std::min<std::size_t>(1, arguments.size()), arguments.end(),
                     [](const std::string& argument) { return argument == "--help" || argument == "-h"; });
}

std::string ServerUsage() {
  std::size_t width = 0;
  for (const TSwitchHelp& row : kSwitchHelp) width = std::max(width, std::string(row.name).size());
  std::string text =
      "Usage: QorlnSrv [switch ...]\n"
      "The Quorlen processing server: answers the request files of its transaction folders and the\n"
      "requests of its TCP listener. Without a switch it starts (or shows the running server's window).\n\n";
  for (const TSwitchHelp& row : kSwitchHelp) {
    const std::string name = row.name;
    text += "  " + name + std::string(width - name.size() + 2, ' ') + row.text + "\n";
  }
  text += "\nSwitches that begin with / may be written in any case.\nSystem root: " + QuorlenRoot() +
          " (QUORLEN_ROOT chooses another).\n";
  return text;
}

}  // namespace quorlen
