/*
 * Starts an X server as a child process, learns over a pipe which display number it took and, for
 * a desktop, adds a window manager and a tray on that display. Programs get the display through
 * env, which sets DISPLAY for them alone, so the test's own environment stays as it was. An empty
 * display_ marks a start that failed, and Run then returns nothing without starting a program. At
 * the end the desktop programs go first and the server last.
 */
#include "tests/support/virtual_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/process.h"

extern char** environ;

namespace quorlen::testing {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kOpenbox = "/usr/bin/openbox";
constexpr const char* kTrayer = "/usr/bin/trayer";
constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr const char* kXwininfo = "/usr/bin/xwininfo";
constexpr const char* kEnv = "/usr/bin/env";

bool Runs(const char* path) { return ::access(path, X_OK) == 0; }

// Waiting after the signal reaps the child, so no zombie is left. The pid becomes -1, so a second
// call does nothing, as when End() is followed by the destructor. Values of 0 or less must not
// reach kill(), which would take them for process groups.
void EndProcess(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

bool TVirtualDisplay::Installed(TKind kind) {
  if (!Runs(kXvfb)) return false;
  return kind == TKind::Bare || (Runs(kOpenbox) && Runs(kTrayer) && Runs(kXdotool) && Runs(kXwininfo));
}

TVirtualDisplay::TVirtualDisplay(TKind kind) {
  if (!Installed(kind)) return;
  int told[2];
  if (::pipe(told) != 0) return;
  // The write end is inherited under the same number, because pipe() sets no close-on-exec flag.
  const std::string fd = std::to_string(told[1]);
  const char* argv[] = {kXvfb, "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = ::posix_spawn(&server_, kXvfb, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(told[1]);
  if (spawned != 0) {
    server_ = -1;
    ::close(told[0]);
    return;
  }
  // Xvfb tells the display it took once it takes clients.
  std::string number;
  pollfd ready{told[0], POLLIN, 0};
  // The number comes byte by byte up to the newline: '9', '9', newline gives ":99". The parent has
  // closed its write end, so a server that dies early ends the loop by end of file instead of the
  // 30 second wait.
  while (::poll(&ready, 1, 30000) == 1) {
    char c = 0;
    if (::read(told[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(told[0]);
  // server_ keeps its pid here, so the destructor still ends a server that told no number.
  if (number.empty()) return;
  display_ = ":" + number;
  if (kind == TKind::Bare) return;
  desktop_.push_back(Spawn({kOpenbox}));
  // The tray across the top: the icons of the programs shown on the display
  // are embedded in it.
  const auto startTray = [this] {
    return Spawn({kTrayer, "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--height",
                  "24", "--SetDockType", "true"});
  };
  pid_t tray = startTray();
  // Up once the tray has its window: waited for by time, not by tries, and a
  // tray that ended meanwhile is started again, so that on a busy machine no
  // program comes up on a desktop without a tray (and so shows no icon).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Run({kXdotool, "search", "--class", "trayer"}).empty() && std::chrono::steady_clock::now() < giveUp) {
    // WNOHANG returns 0 while the tray runs and its pid once it has ended, which also reaps it.
    if (tray > 0 && ::waitpid(tray, nullptr, WNOHANG) == tray) tray = startTray();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Kept only now, since the loop may have replaced the pid.
  desktop_.push_back(tray);
}

TVirtualDisplay::~TVirtualDisplay() {
  for (pid_t& pid : desktop_) EndProcess(pid);
  End();
}

void TVirtualDisplay::End() { EndProcess(server_); }

pid_t TVirtualDisplay::Spawn(const std::vector<std::string>& argv) const {
  // env replaces itself with the program, so the pid returned is the program's own and a signal to
  // it reaches the program.
  std::vector<std::string> line = {kEnv, "DISPLAY=" + display_};
  line.insert(line.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  // The pointers lead into the strings of line, which must not change or go away before the spawn.
  for (std::string& arg : line) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (::posix_spawn(&pid, kEnv, &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string TVirtualDisplay::Run(const std::vector<std::string>& argv) const {
  if (display_.empty()) return {};
  std::vector<std::string> line = {kEnv, "DISPLAY=" + display_};
  line.insert(line.end(), argv.begin(), argv.end());
  const TCapturedRun run = RunCaptured(line, "", std::chrono::seconds(10));
  return run.timedOut || run.exitCode != 0 ? std::string() : run.out;
}

}  // namespace quorlen::testing
