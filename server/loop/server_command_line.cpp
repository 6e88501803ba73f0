/*
 * Matches command-line arguments against one table of switches and offers three walks over them,
 * each looking for different switches and passing over the rest. The walks only report what they
 * found; acting on it is left to the caller. The setup and conversion runs go through replaceable
 * hooks held in function-local statics, so a hook must be set before its run function is called to
 * have an effect.
 */
#include "server/loop/server_command_line.h"

#include <strings.h>

#include "common/conversion/tran_file_convert.h"
#include "platform/message_window.h"

namespace quorlen {

namespace {

struct SwitchName {
  const char* text;
  TServerSwitch value;
};

// Built on first call, so it can be set even during static initialisation.
std::function<void()>& SetupHook() {
  static std::function<void()> hook;
  return hook;
}

std::function<void()>& ConversionHook() {
  static std::function<void()> hook;
  return hook;
}

constexpr SwitchName kSwitches[] = {
    {"/UNINSTALL", TServerSwitch::Uninstall}, {"/SHUTDOWN", TServerSwitch::Shutdown},
    {"/S", TServerSwitch::Show},              {"/C", TServerSwitch::Convert},
    {"/P", TServerSwitch::Setup},             {"/U", TServerSwitch::RegisterAutoStart},
    {"/DECRYPT", TServerSwitch::Decrypt},
};

}  // namespace

TServerSwitch ServerSwitchOf(const std::string& argument) {
  for (const SwitchName& name : kSwitches) {
    if (::strcasecmp(argument.c_str(), name.text) == 0) return name.value;
  }
  return TServerSwitch::None;
}

bool DecryptSwitch(const std::vector<std::string>& arguments, std::string& path) {
  // Starts at 1, so the first element is never taken as the switch, unlike in the walks below.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (ServerSwitchOf(arguments[i]) != TServerSwitch::Decrypt) continue;
    // The next argument is taken as it is, even if it is itself a switch.
    path = i + 1 < arguments.size() ? arguments[i + 1] : std::string();
    return true;
  }
  return false;
}

TServerSwitch EntrySwitch(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    const TServerSwitch value = ServerSwitchOf(argument);
    if (value == TServerSwitch::Uninstall || value == TServerSwitch::Shutdown) return value;
  }
  return TServerSwitch::None;
}

TStartupSwitches StartupSwitches(const std::vector<std::string>& arguments) {
  TStartupSwitches result;
  for (const std::string& argument : arguments) {
    switch (ServerSwitchOf(argument)) {
      case TServerSwitch::Show:
        result.show = true;
        break;
      case TServerSwitch::Convert:
      case TServerSwitch::Setup:
      case TServerSwitch::RegisterAutoStart:
        result.ending = ServerSwitchOf(argument);
        // Later arguments are not read: "/S /C" gives show with Convert, but "/C /S" leaves show
        // false.
        return result;
      default:
        break;
    }
  }
  return result;
}

void SetServerSetupHook(std::function<void()> hook) { SetupHook() = std::move(hook); }

void RunServerSetupHook() {
  // Calling an empty std::function would throw.
  if (SetupHook()) SetupHook()();
}

void SetServerConversionHook(std::function<void()> hook) { ConversionHook() = std::move(hook); }

void RunServerConversion() {
  if (ConversionHook()) {
    ConversionHook()();
    return;
  }
  TTranFileConvert convert;
  convert.FillFileLists();
  (void)convert.ConvertAllFiles();
}

int PostShutdownMessages(int maxPosts) {
  int posts = 0;
  while (posts < maxPosts && PostWindowMessage(kMonitorWindowClass, kShutdownMessage)) ++posts;
  return posts;
}

}  // namespace quorlen
