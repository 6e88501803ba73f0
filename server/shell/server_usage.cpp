/*
 * Builds the help text from an introduction, the switch table laid out by SwitchHelpLines and a
 * closing note on errors and exit statuses. It returns the text and leaves the printing to the
 * caller.
 */
#include "server/shell/server_usage.h"

#include "common/system/program_start.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// The table feeds only the help text, so a switch that is added, renamed or dropped elsewhere has
// to be changed here by hand too. Rows are passed on in this order.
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
    {"--version", "print the version and end"},
};

}  // namespace


std::string ServerUsage() {
  std::string text =
      "Usage: QorlnSrv [switch ...]\n"
      "The Quorlen processing server: answers the request files of its transaction folders and the\n"
      "requests of its TCP listener. Without a switch it starts (or shows the running server's window).\n\n";
  text += SwitchHelpLines(kSwitchHelp);
  // The root is asked for on each call, so the note shows the folder in effect for this process,
  // whether or not QUORLEN_ROOT chose it.
  text += "\nSwitches that begin with / may be written in any case; another argument that is not one of them is\n"
          "ignored, with a word on standard error, and an unknown switch that begins with - ends the program\n"
          "(status 2). Status 1: the server cannot start, and says why.\nSystem root: " +
          QuorlenRoot() + " (QUORLEN_ROOT chooses another).\n";
  return text;
}

}  // namespace quorlen
