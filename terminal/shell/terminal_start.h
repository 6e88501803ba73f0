#pragma once
// What the terminal decides at start and at its end from the command line and
// the settings: report mode, the presence of the processing server, starting
// the server in local mode and asking it to shut down with the terminal.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/settings/vskkdr_ini.h"

namespace quorlen {

inline constexpr const char* kTerminalTitle = "Quorlen";
// The window class that makes the terminal a single instance.
inline constexpr const char* kTerminalWindowClass = "TfrmTerminal";
inline constexpr unsigned kLogInMessage = 1027;        // WM_USER + 3
inline constexpr unsigned kSelectNextFieldMessage = 1028;  // WM_USER + 4

// True when any parameter, the program path included, upper-cased contains
// "/REPORT"; the path of "/RESULTFILE" ("/var/pos/reports/result.txt") is
// none.
bool IsReportMode(const std::vector<std::string>& parameters);

// Remote mode's presence test: "DezOri.INI" (any case) in the transaction
// folder of the settings. Local mode tests nothing and gives true.
bool ServerFolderPresent(const TVSKKDRini& settings);

// The choice of the server-not-found dialog: 'R' retry, 'X' exit, 'E' edit
// the transaction folder.
struct TServerPresenceSteps {
  std::function<char()> showClientError;
  // The setup limited to the transaction folder and the local-mode option.
  std::function<void()> showTransactionFolderSetup;
  // Ends the application (the main window closes).
  std::function<void()> terminate;
};

// The presence check of the main window: tests, and while the test fails in
// remote mode asks the clerk; Retry and Edit read the settings again. When
// the local-mode setting changed, `settings` is made anew. False at once on
// Exit; otherwise the result of the last test (true when none ran).
bool CheckServerPresent(std::unique_ptr<TVSKKDRini>& settings, const TServerPresenceSteps& steps);

// In local mode with the server not running: starts the server program from
// beside the terminal's own file, not waited for. True when it was started.
// It runs live: the terminal never gives it the training switch.
bool StartServerWhenDown(const TVSKKDRini& settings);

// What the terminal's status bar says once it has started the server.
inline constexpr const char* kServerStartedLive = "Server started live (not training mode)";
inline constexpr const char* kServerStartedLiveHint =
    "This terminal started the Quorlen Server: transactions go to the card processor. "
    "For training, start the server with /T before the terminal.";

// At the terminal's end, in local mode with "SHUTDOWNSERVERWITHCLIENT" on and
// the server running: posts the shut-down message to the server's window.
// True when it was posted.
bool AskServerToShutDown(const TVSKKDRini& settings);

}  // namespace quorlen
