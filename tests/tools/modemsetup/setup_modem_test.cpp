/*
 * Runs the modem set-up for both builds inside a temporary root and checks what a user or
 * maintainer would find afterwards: the exit code, the message boxes, the stored configuration
 * file and the low-level trace. The fixture writes each build's settings file, which names a modem
 * line; the set-up looks that line up in the list of lines, opens it, passes its configuration
 * through a scripted dialog and stores the result. Tests that need a line that opens call
 * StartModem first, since the fixture's own preparation starts no modem.
 */
#include "tools/modemsetup/setup/setup_modem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/clock.h"
#include "platform/modem_line.h"
#include "platform/system_root.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_modem.h"
#include "tests/support/temp_root.h"

namespace quorlen::modemsetup {
namespace {

using testing::SimulatedModem;

// The length is given because the text holds zero bytes, at which a plain C string would end. The
// literal is split because the A of ATZ is a hex digit and would otherwise be read as part of the
// last escape.
const std::string kAtz("\x03\x00\x00\x00" "ATZ", 7);

// Builds the expected file content: the length as four bytes, lowest first, then the text without
// a terminator. "AT&F1" has 5 characters, so it becomes 05 00 00 00 followed by those characters,
// 9 bytes in all.
std::string Container(const std::string& configuration) {
  const auto n = static_cast<std::uint32_t>(configuration.size());
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
  return bytes + configuration;
}

// Answers the configuration dialog: OK with `text`, or Cancel when empty;
// records the configuration the dialog was shown with.
struct ScriptedDialog {
  std::string answer;
  std::string shownName;
  std::string shownWith;
  // The returned function keeps a pointer to this object, so the object must outlive it. The
  // answer is read when the dialog is called, not here, and on Cancel the configuration is left
  // untouched.
  TConfigDialog Dialog() {
    return [this](const std::string& name, std::string& configuration) {
      shownName = name;
      shownWith = configuration;
      if (answer.empty()) return false;
      configuration = answer;
      return true;
    };
  }
};

class SetupModemTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ForceDirectories(root_.File("TWL"));
    ForceDirectories(root_.File("FZ"));
    // The line is named in lower case while StartModem adds it as "USR Modem", so the tests that
    // start the modem also rely on the name matching in any case.
    Settings("TWL/DezOri.INI", "usr modem", "YES");
    Settings("FZ/fzcom.ini", "usr modem", "YES");
  }
  void Settings(const std::string& file, const std::string& line, const std::string& log) {
    root_.Write(file, "[MODEM SETTINGS]\r\nLINE=" + line + "\r\n[LOGFILE]\r\nLOWLEVELLOG=" + log + "\r\n");
  }
  void StartModem(const std::string& keys = "INIT=AT&F\r\nLOCKWAIT=0") {
    modem_ = std::make_unique<SimulatedModem>(root_.File("peer"), "{}");
    ASSERT_TRUE(modem_->Running());
    modem_->AddLine("USR Modem", keys);
  }
  int Run(const TSetupBuild& build, const TConfigWriter& writer = {}) {
    return RunModemSetup(build, dialog_.Dialog(), writer);
  }
  // Takes the build's folder under the root, TWL unless told otherwise.
  std::string Trace(const char* folder = "TWL") const { return root_.Read(std::string(folder) + "/txrx_lowlevel.log"); }

  testing::PromptScript prompt_;
  ScriptedDialog dialog_;
  std::unique_ptr<SimulatedModem> modem_;
};

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(SetupModemTest, MissingDataFolderShowsOnlyThatBuildsMessage) {
  for (const TSetupBuild* build : {&kKDRConfigModem, &kFZConfigModem}) {
    // Removes the folder that SetUp made, so the run meets a missing folder rather than an empty
    // one.
    ASSERT_EQ(::system(("rm -rf '" + MapPath(build->Folder) + "'").c_str()), 0);
    prompt_->ClearShown();
    EXPECT_EQ(Run(*build), 1);
    ASSERT_EQ(prompt_->Shown().size(), 1u);
    // The folder as this machine names it, not as a drive path.
    const bool fz = build == &kFZConfigModem;
    EXPECT_EQ(prompt_->Shown()[0].text, "The folder " + root_.File(fz ? "FZ" : "TWL") + " does not exist, and the " +
                                            (fz ? "gift card" : "card") +
                                            " link's modem settings are kept there.  Create the folder, then start " +
                                            build->Title + " again.");
    EXPECT_EQ(prompt_->Shown()[0].text.find(":\\"), std::string::npos);
    EXPECT_EQ(prompt_->Shown()[0].caption, build->Title);
    // The run must report the missing folder and not create it.
    EXPECT_FALSE(DirectoryExists(MapPath(build->Folder)));
  }
}

TEST_F(SetupModemTest, SelectsTheLineByNameInAnyCaseTheLastOneWinning) {
  struct Case {
    std::string lines;  // modems.ini
    std::string line;   // LINE
    int device;         // the line selected, -1 for none
    int matches;        // "SELECTED LINE" entries
  };
  // Devices count from 0 in the order of the sections. In the last case Other is 0, and the two
  // spellings of the modem's name share 1, so the trace reports one selection and not two.
  const Case cases[] = {
      {"[USR Modem]\r\n[Other]\r\n", "usr MODEM", 0, 1},
      {"[USR Modem]\r\n", "Hayes", -1, 0},
      {"[USR Modem]\r\n", "", -1, 0},
      {"", "USR Modem", -1, 0},
      // Two sections of one name are one line of the stand-in, the later values winning.
      {"[Other]\r\n[USR Modem]\r\n[usr modem]\r\n", "USR MODEM", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines + "/" + c.line);
    // The list of lines is written directly and no simulated modem runs: this test is about
    // selecting a line, not about opening its device.
    root_.Write("etc/modems.ini", c.lines);
    Settings("TWL/DezOri.INI", c.line, "YES");
    ::unlink(root_.File("TWL/txrx_lowlevel.log").c_str());
    prompt_->ClearShown();
    {
      // The inner block destroys the modem object before the trace is read, so entries written on
      // destruction are in the file too.
      CModem modem(kKDRConfigModem, dialog_.Dialog());
      EXPECT_EQ(modem.Open(), c.device >= 0);
      EXPECT_EQ(modem.Device(), c.device);
    }
    const std::string trace = Trace();
    int matches = 0;
    // Counts the entries by searching on from one character past the last hit. The trace gives the
    // name in capitals, however the settings file spells it.
    for (auto at = trace.find("SELECTED LINE :  USR MODEM"); at != std::string::npos;
         at = trace.find("SELECTED LINE :  USR MODEM", at + 1)) {
      ++matches;
    }
    EXPECT_EQ(matches, c.matches);
    if (c.device >= 0) {
      EXPECT_TRUE(prompt_->Texts().empty());
    } else {
      // The owner learns which setting names the line, which file lists the
      // lines, and what an entry of each looks like.
      ASSERT_EQ(prompt_->Texts().size(), 1u);
      const std::string shown = prompt_->Texts()[0];
      EXPECT_EQ(shown.rfind("SelectLine Failed...\n\n", 0), 0u) << shown;
      const std::string settings = root_.File("TWL/DezOri.INI");
      // An empty LINE has no name to quote, so it gets a wording of its own; the rest of the
      // message is the same for both.
      EXPECT_TRUE(Holds(shown, c.line.empty() ? "No modem line is named in " + settings
                                              : "The line \"" + c.line + "\" named in " + settings))
          << shown;
      EXPECT_TRUE(Holds(shown, "([MODEM SETTINGS] LINE)")) << shown;
      EXPECT_TRUE(Holds(shown, "A line is a section of " + ModemLinesFile() + ", for example:\n[")) << shown;
      EXPECT_TRUE(Holds(shown, "DEVICE=/dev/ttyS0\nINIT=ATZ")) << shown;
      EXPECT_TRUE(Holds(shown, "[MODEM SETTINGS]\nLINE=")) << shown;
      EXPECT_TRUE(Holds(trace, "SelectLine() Failed!!!"));
    }
  }
}

TEST_F(SetupModemTest, OkStoresTheNewStringAndCancelTheLinesCurrentOne) {
  StartModem();
  dialog_.answer = "ATZ";
  EXPECT_EQ(Run(kKDRConfigModem), 0);
  EXPECT_EQ(dialog_.shownName, "USR Modem");
  EXPECT_EQ(dialog_.shownWith, "AT&F");  // no file yet: the line's own init string
  EXPECT_EQ(root_.Read("TWL/ModemSettings.mcf"), kAtz);
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"The configuration of the modem line \"USR Modem\" was saved to " +
                                                       root_.File("TWL/ModemSettings.mcf") + "."});

  // A second run replaces the file; Cancel keeps what the file held.
  dialog_.answer = "AT&F1";
  EXPECT_EQ(Run(kKDRConfigModem), 0);
  EXPECT_EQ(dialog_.shownWith, "ATZ");
  EXPECT_EQ(root_.Read("TWL/ModemSettings.mcf"), Container("AT&F1"));
  dialog_.answer.clear();
  // The boxes of the two earlier runs are still recorded, so the cancelled run is judged by the
  // count staying the same.
  const std::size_t boxes = prompt_->Texts().size();
  EXPECT_EQ(Run(kKDRConfigModem), 0);
  EXPECT_EQ(root_.Read("TWL/ModemSettings.mcf"), Container("AT&F1"));
  // The user who cancelled is not asked again: no box follows.
  EXPECT_EQ(prompt_->Texts().size(), boxes);

  // The other build writes into its own folder only.
  EXPECT_EQ(Run(kFZConfigModem), 0);
  // The answer is still empty, so this run is cancelled as well. With no earlier file in this
  // folder, the line's own init string AT&F is what gets stored.
  EXPECT_EQ(root_.Read("FZ/ModemSettings.mcf"), Container("AT&F"));
  EXPECT_EQ(root_.Read("TWL/ModemSettings.mcf"), Container("AT&F1"));
}

TEST_F(SetupModemTest, FailuresKeepThePreviousFile) {
  StartModem();
  // A known earlier file, so that each failing run can be shown to leave it as it was.
  root_.Write("TWL/ModemSettings.mcf", kAtz);
  dialog_.answer = "AT&F1";
  {
    // A local server holds the line.
    TModemLine held;
    TModemLineSettings line;
    ASSERT_TRUE(FindModemLine("USR Modem", line));
    // The test itself opens the line and keeps it until the block ends, which is what makes the
    // set-up's own attempt fail.
    ASSERT_EQ(held.Open(line, 9600), TLineResult::Ok);
    EXPECT_EQ(Run(kKDRConfigModem), 1);
    // The line, its device and why it could not be opened, beside the text.
    ASSERT_EQ(prompt_->Texts().size(), 1u);
    EXPECT_EQ(prompt_->Texts()[0], "lineOpen Failed...\n\nUSR Modem (" + line.Device +
                                       "): another program still holds the line");
    EXPECT_EQ(prompt_->Shown()[0].caption, "KDRConfigModem");
    EXPECT_TRUE(Holds(Trace(), "TAPI ERROR - Resource Unavailable"));
    EXPECT_TRUE(Holds(Trace(), "lineOpen() Failed!!!"));
    EXPECT_EQ(root_.Read("TWL/ModemSettings.mcf"), kAtz);
  }
  // A device that is not there, and a line without one, say so.
  for (const auto& [name, keys, reason] :
       {std::tuple<std::string, std::string, std::string>{"Gone", "DEVICE=" + root_.File("no-such-tty"),
                                                          "No such file or directory"},
        std::tuple<std::string, std::string, std::string>{"Unset", "",
                                                          "no DEVICE set for the line in " + ModemLinesFile()}}) {
    std::string lines;
    ASSERT_TRUE(ReadWholeFile(ModemLinesFile(), lines));
    // The section is added behind the existing ones, because the list must still hold "USR Modem"
    // for the later part of this test.
    ASSERT_TRUE(WriteFileAtomic(ModemLinesFile(), lines + "[" + name + "]\r\n" + keys + "\r\nLOCKWAIT=0\r\n"));
    Settings("TWL/DezOri.INI", name, "YES");
    prompt_->ClearShown();
    EXPECT_EQ(Run(kKDRConfigModem), 1);
    ASSERT_EQ(prompt_->Texts().size(), 1u);
    // The message must begin with this text: a search from the end limited to position 0 can match
    // nowhere else.
    EXPECT_TRUE(prompt_->Texts()[0].rfind("lineOpen Failed...\n\n" + name, 0) == 0) << prompt_->Texts()[0];
    EXPECT_TRUE(Holds(prompt_->Texts()[0], ": " + reason)) << prompt_->Texts()[0];
  }
  // Back to the line that works, so the next run gets past opening and fails at the writing.
  Settings("TWL/DezOri.INI", "usr modem", "YES");

  // The file cannot be written.
  prompt_->ClearShown();
  // The writer passed in replaces the real one and reports failure. The dialog still answers
  // AT&F1, so there is a new string to store, yet the old file must survive.
  EXPECT_EQ(Run(kKDRConfigModem, [](const std::string&, const std::string&) { return false; }), 1);
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"Failed writing to Modem Configuration File"});
  EXPECT_TRUE(Holds(Trace(), "fwrite failed..."));
  EXPECT_EQ(root_.Read("TWL/ModemSettings.mcf"), kAtz);

  // Cancel on a line with no configuration at all: nothing to store, and
  // nothing went wrong.
  modem_->AddLine("Bare", "LOCKWAIT=0");
  // The FZ folder has no configuration file in this test and this line has no INIT, so neither
  // source can supply a string. An empty answer then cancels the dialog.
  Settings("FZ/fzcom.ini", "Bare", "YES");
  prompt_->ClearShown();
  dialog_.answer.clear();
  EXPECT_EQ(Run(kFZConfigModem), 0);
  EXPECT_TRUE(prompt_->Texts().empty());
  EXPECT_FALSE(FileExists(root_.File("FZ/ModemSettings.mcf")));
}

TEST_F(SetupModemTest, TracesTheRunInOrderOnlyWhenAskedTo) {
  StartModem();
  // With the clock fixed, every entry carries the same time and the whole trace can be compared as
  // one text. It is set back right after the run, before the checks.
  SetFixedLocalTimeForTesting(LocalDateTime{2026, 3, 4, 5, 6, 7});
  dialog_.answer = "ATZ";
  EXPECT_EQ(Run(kKDRConfigModem), 0);
  ResetClockForTesting();
  std::string expected;
  // The order shows the run's nesting: the line is selected, then opened, the dialog is shown
  // while it is open, and closing and shutdown follow before the object is destroyed.
  for (const char* text :
       {"CModem Constructor", "CModem::Open()", "Calling lineInitializeEx()...",
        "Calling lineNegotiateAPIVerision() on Device 0", "SELECTED LINE :  USR MODEM", "CModem::Dial()",
        "Calling lineOpen()...", "***Calling lineConfigDialog***", "CModem::HangUp()", "Calling lineClose()...",
        "Calling lineShutdown()...", "CModem Destructor"}) {
    // Each entry starts with its line break instead of ending with one, so the file begins with an
    // empty line and has no break at its end. The date is month first: 4 March 2026 reads
    // 03/04/2026.
    expected += std::string("\n03/04/2026 05:06:07 - ") + text;
  }
  EXPECT_EQ(Trace(), expected);
  EXPECT_EQ(::access(root_.File("TWL/txrx_lowlevel.log").c_str(), F_OK), 0);

  // Tracing needs the full word: with "Y" the run succeeds but no trace file appears.
  Settings("FZ/fzcom.ini", "usr modem", "Y");
  EXPECT_EQ(Run(kFZConfigModem), 0);
  EXPECT_FALSE(FileExists(root_.File("FZ/txrx_lowlevel.log")));
}

}  // namespace
}  // namespace quorlen::modemsetup
