#include "tools/modemsetup/setup/setup_modem.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "linkservers/link/modem_texts.h"
#include "platform/access_check.h"
#include "platform/ascii_text.h"
#include "platform/ini_file.h"
#include "platform/modem_settings_file.h"
#include "platform/prompt.h"
#include "platform/system_root.h"

namespace quorlen::modemsetup {

namespace {

constexpr std::size_t kLineNameLength = 255;
constexpr std::size_t kLogFlagLength = 4;
// The stand-in's lines are serial lines; the speed only matters for a call.
constexpr int kOpenSpeed = 9600;

}  // namespace

std::string FolderMissingMessage(const TSetupBuild& build) {
  std::string folder = MapPath(build.Folder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return "The folder " + folder + build.FolderMissing;
}

CModem::CModem(const TSetupBuild& build, TConfigDialog dialog, TConfigWriter writer)
    : build_(build), dialog_(std::move(dialog)), writer_(std::move(writer)) {
  if (!writer_) writer_ = [](const std::string& path, const std::string& c) { return WriteModemSettingsFile(path, c); };
  const TMemIniFile settings(MapPath(std::string(build_.Folder) + build_.SettingsFile));
  lineName_ = settings.ReadString("MODEM SETTINGS", "LINE", "").substr(0, kLineNameLength);
  const bool log = UpperCase(settings.ReadString("LOGFILE", "LOWLEVELLOG", "NO").substr(0, kLogFlagLength)) == "YES";
  trace_ = std::make_unique<TLowLevelTrace>(build_.Folder, log);
  WriteLowLevelLog("CModem Constructor");
}

CModem::~CModem() { WriteLowLevelLog("CModem Destructor"); }

void CModem::WriteLowLevelLog(const std::string& text) { trace_->Line(text); }

void CModem::HandleTAPIError(std::uint32_t code) { WriteLowLevelLog(TapiErrorText(code)); }

void CModem::Show(const std::string& text) const { ShowMessage(text, build_.Title); }

bool CModem::Open() {
  const std::string folder = MapPath(build_.Folder);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    Show(FolderMissingMessage(build_));
    return false;
  }
  // A folder that is there but out of this user's reach is named with the
  // system's reason, not taken for a missing one.
  if (const std::string problem = AccessProblemText("The folder", folder, true, build_.Title); !problem.empty()) {
    Show(problem);
    return false;
  }
  WriteLowLevelLog("CModem::Open()");
  WriteLowLevelLog("Calling lineInitializeEx()...");
  std::string list;
  if (FileExists(ModemLinesFile()) && !ReadWholeFile(ModemLinesFile(), list)) {
    Show("lineInitializeEx Failed...");
    HandleTAPIError(kLineErrOperationFailed);
    return false;
  }
  lines_ = ModemLineNames();
  initialised_ = true;
  device_ = SelectLine();
  if (device_ < 0) {
    Show("SelectLine Failed...\n\n" + NoLineAdvice());
    WriteLowLevelLog("SelectLine() Failed!!!");
    initialised_ = false;
    return false;
  }
  return true;
}

// What to fill in when no line was found: the setting that names the line,
// the file that lists the lines, and an entry of each.
std::string CModem::NoLineAdvice() const {
  const std::string settings = MapPath(std::string(build_.Folder) + build_.SettingsFile);
  const std::string example = lines_.empty() ? std::string("Modem1") : lines_.front();
  std::string advice = lineName_.empty()
                           ? "No modem line is named in " + settings + " ([MODEM SETTINGS] LINE)."
                           : "The line \"" + lineName_ + "\" named in " + settings +
                                 " ([MODEM SETTINGS] LINE) is not a line of " + ModemLinesFile() + ".";
  advice += "\n\nA line is a section of " + ModemLinesFile() + ", for example:\n[" + example +
            "]\nDEVICE=/dev/ttyS0\nINIT=ATZ\n\nand is chosen in " + settings + " with:\n[MODEM SETTINGS]\nLINE=" +
            example;
  return advice;
}

// Every line of the stand-in is a data-modem line. The last match wins.
int CModem::SelectLine() {
  int selected = -1;
  const std::string wanted = UpperCase(lineName_);
  for (std::size_t d = 0; d < lines_.size(); ++d) {
    WriteLowLevelLog("Calling lineNegotiateAPIVerision() on Device " + std::to_string(d));
    const std::string name = UpperCase(lines_[d]);
    if (name == wanted) {
      selected = static_cast<int>(d);
      WriteLowLevelLog("SELECTED LINE :  " + name);
    }
  }
  return selected;
}

bool CModem::Dial() {
  WriteLowLevelLog("CModem::Dial()");
  WriteLowLevelLog("Calling lineOpen()...");
  TLineResult opened = TLineResult::NoDevice;
  std::string reason = "the line is not in " + ModemLinesFile();
  if (FindModemLine(lines_[static_cast<std::size_t>(device_)], line_)) {
    opened = modem_.Open(line_, kOpenSpeed);
    reason = modem_.OpenError();
  }
  if (opened != TLineResult::Ok) {
    // The device and the system's reason, so that the line can be put right.
    Show("lineOpen Failed...\n\n" + lines_[static_cast<std::size_t>(device_)] +
         (line_.Device.empty() ? std::string() : " (" + line_.Device + ")") + ": " + reason);
    HandleTAPIError(LineErrorOf(opened));
    WriteLowLevelLog("lineOpen() Failed!!!");
    return false;
  }
  WriteLowLevelLog("***Calling lineConfigDialog***");
  configuration_ = CurrentConfiguration();
  std::string chosen = configuration_;
  const bool accepted = dialog_ && dialog_(line_.Name, chosen);
  if (accepted) configuration_ = chosen;
  // Cancel keeps the configuration as it was, saved without a further box:
  // the user who cancelled is not asked a second time before the end.
  return SaveDevConfig(accepted);
}

// What the line's server would dial with: its stored configuration when the
// file reads whole, else the line's own init string.
std::string CModem::CurrentConfiguration() const {
  std::string stored;
  const std::string path = MapPath(std::string(build_.Folder) + kModemSettingsFileName);
  if (ReadModemSettingsFile(path, stored) == TModemSettingsRead::Read) return stored;
  return line_.InitString;
}

// The file is replaced whole, so a failed write keeps the configuration that
// worked; an empty one would leave the servers nothing to send.
bool CModem::SaveDevConfig(bool sayWhenSaved) {
  const std::string folder = MapPath(build_.Folder);
  if (!DirectoryExists(folder)) {
    Show("Failed Creating Modem Configuration File");
    WriteLowLevelLog("fopen failed...");
    return false;
  }
  if (configuration_.empty() && !sayWhenSaved) {
    // Cancel on a line that never had a configuration: there is nothing to
    // keep, and the servers dial such a line with the modem's own settings.
    WriteLowLevelLog("No configuration to save");
    return true;
  }
  if (configuration_.empty()) {
    // Nothing was written: the user learns what to give, and where.
    Show(std::string("Failed writing to Modem Configuration File\n\nThe modem line \"") + line_.Name +
         "\" has no initialization string: type one in the configuration dialog, or give the line an INIT entry "
         "in " + ModemLinesFile() + ".");
    WriteLowLevelLog("fwrite failed...");
    return false;
  }
  if (!writer_(MapPath(std::string(build_.Folder) + kModemSettingsFileName), configuration_)) {
    Show("Failed writing to Modem Configuration File");
    WriteLowLevelLog("fwrite failed...");
    return false;
  }
  if (sayWhenSaved) {
    Show("The configuration of the modem line \"" + line_.Name + "\" was saved to " +
         MapPath(std::string(build_.Folder) + kModemSettingsFileName) + ".");
  }
  return true;
}

bool CModem::HangUp() {
  WriteLowLevelLog("CModem::HangUp()");
  if (modem_.IsOpen()) {
    WriteLowLevelLog("Calling lineClose()...");
    modem_.Close();
  }
  if (initialised_) {
    WriteLowLevelLog("Calling lineShutdown()...");
    initialised_ = false;
  }
  return true;
}

int RunModemSetup(const TSetupBuild& build, const TConfigDialog& dialog, const TConfigWriter& writer) {
  CModem modem(build, dialog, writer);
  if (!modem.Open()) return 1;
  const bool saved = modem.Dial();
  modem.HangUp();
  return saved ? 0 : 1;
}

}  // namespace quorlen::modemsetup
