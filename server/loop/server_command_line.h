#pragma once
// The server's command switches. Each argument is compared, without case, as
// a whole switch; an argument that only begins with one is not it.
#include <functional>
#include <string>
#include <vector>

namespace quorlen {

enum class TServerSwitch { None, Uninstall, Shutdown, Show, Convert, Setup, RegisterAutoStart, Decrypt };

// The switch an argument is, or None.
TServerSwitch ServerSwitchOf(const std::string& argument);

// "/DECRYPT <file>": true when the switch is given, with the argument that
// follows it (empty when none does).
bool DecryptSwitch(const std::vector<std::string>& arguments, std::string& path);

// The entry point's walk: the first "/UNINSTALL" or "/SHUTDOWN" ends it and
// is given back; None when there is neither.
TServerSwitch EntrySwitch(const std::vector<std::string>& arguments);

// The monitor form's walk: whether "/S" came before the first switch that
// ends the program ("/C", "/P", "/U"), and that switch (None: the server starts).
struct TStartupSwitches {
  bool show = false;
  TServerSwitch ending = TServerSwitch::None;
};
TStartupSwitches StartupSwitches(const std::vector<std::string>& arguments);

// "/P" opens the setup dialog, a form that the start-up's core cannot show
// itself: the program installs it here. Without one, "/P" only ends the program.
void SetServerSetupHook(std::function<void()> hook);
void RunServerSetupHook();

// "/C" and the monitor's command "Convert Transaction Files to v6": the
// history converter's run, on the calling (main) thread. The program installs
// the run with its window; without one the converter's core runs alone.
void SetServerConversionHook(std::function<void()> hook);
void RunServerConversion();

// "/SHUTDOWN": posts the shutdown message to the server's hidden window while
// one answers, at most `maxPosts` times without pause. Gives the posts made.
int PostShutdownMessages(int maxPosts = 11);

}  // namespace quorlen
