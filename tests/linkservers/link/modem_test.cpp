/*
 * Takes the modem class through whole calls against a simulated modem: open the line, dial, wait
 * for the connection with AutoBaud, pass bytes, hang up. The fixture writes the settings and the
 * line's section into a temporary root, and a script tells the simulated far end how to treat each
 * number. Results are checked from two sides, by what the modem object returns and traces and by
 * the events the simulator recorded. Settings have to be in place before a modem is opened, and a
 * line taken by one modem has to be released before another can dial on it.
 */
#include "linkservers/link/modem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <memory>
#include <thread>

#include "KDRCom/link/kdrcom_modem.h"
#include "KDRCom/storage/settings_file.h"
#include "platform/clock.h"
#include "platform/modem_settings_file.h"
#include "platform/system_root.h"
#include "tests/support/simulated_modem.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using std::chrono::milliseconds;
using testing::ModemEvent;
using testing::OneCallPerNumber;
using testing::SimulatedModem;

constexpr char kEnq = 0x05;
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

// A call of the simulated modem that is answered and sends ENQ at once.
constexpr const char* kAnswered = "5550100";

class ModemTest : public testing::TempRootTest {
 protected:
  // Two folders are needed because the two servers trace into their own, TWL and FZ. The trace is
  // switched on by default, since most checks below read it.
  void SetUp() override {
    ForceDirectories(root_.File("TWL"));
    ForceDirectories(root_.File("FZ"));
    Settings("USR Modem", "YES");
  }

  // Replaces the whole settings file, so a test calls it before it creates the modem that is to
  // use the new values.
  void Settings(const std::string& line, const std::string& lowLevelLog) {
    root_.Write("TWL/DezOri.INI", "[MODEM SETTINGS]\r\nLINE=" + line +
                                      "\r\nPRIMARYMODEMSPEED=1200\r\n[LOGFILE]\r\nLOWLEVELLOG=" + lowLevelLog + "\r\n");
  }

  // A simulated modem on the line "USR Modem"; `keys` go into its modems.ini section.
  void StartModem(const std::string& script, const std::string& keys = "INIT=AT&F") {
    modem_ = std::make_unique<SimulatedModem>(root_.File("peer"), script);
    // A fatal assertion in a helper leaves only the helper. The calling test runs on, without the
    // line having been added.
    ASSERT_TRUE(modem_->Running());
    modem_->AddLine("USR Modem", keys);
  }
  // `extra` lands inside the call's object, after its options, so it must begin with a comma. The
  // script's single entry serves repeated calls to the number, which several tests rely on.
  static std::string AnsweredCall(const std::string& extra = "") {
    return std::string("{\"guard\": 0.05, \"numbers\": {\"") + kAnswered +
           "\": [{\"outcome\": \"connect\", \"options\": {\"greeting\": \"05\"}" + extra + "}]}}";
  }

  // An open KdrCom modem connected to kAnswered, the ENQ read.
  std::unique_ptr<CModem> Connected() {
    // The checks do not stop the test, because fatal assertions cannot be used in a function that
    // returns a value. A modem is therefore returned even if connecting failed.
    auto modem = NewKdrComModem();
    EXPECT_TRUE(modem->Open(1, 1200));
    EXPECT_TRUE(modem->Dial(kAnswered));
    EXPECT_EQ(modem->AutoBaud(3000), CModem::kConnected);
    char byte = 0;
    // The last argument marks the byte as a control byte, which is what puts the ENQ into the
    // low-level trace.
    EXPECT_TRUE(modem->ReadByte(byte, 2000, true));
    EXPECT_EQ(byte, kEnq);
    return modem;
  }

  // Gives the whole log so far. Tests that run several cases note its size first and look only at
  // what was added.
  std::string Trace(const char* folder = "TWL") const { return root_.Read(std::string(folder) + "/txrx_lowlevel.log"); }

  // Destroyed before the base class's root_, so the simulator is gone before the temporary root it
  // works in.
  std::unique_ptr<SimulatedModem> modem_;
};

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ModemTest, EachDialOutcomeGivesItsAutoBaudResultAndTrace) {
  struct Case {
    const char* number;
    const char* outcome;
    int limitMs;
    int result;
    std::vector<std::string> traced;
  };
  // Only the first case connects. "silence" produces no outcome at all, so its short limit of 200
  // ms has to run out, and the line is dropped by the hang-up.
  const Case cases[] = {
      {"5550001", "connect", 3000, 1200,
       {"TAPI MESSAGE - CONNECTED SUCCESSFULLY...", "Debug - CModem::AutoBaud  return 1200"}},
      {"5550002", "busy", 3000, -1,
       {"TAPI MESSAGE - DISCONNECTED - BUSY", "STATE DISCONNECTED : Calling lineDrop()...",
        "Debug - CModem::AutoBaud  return NoConnect"}},
      {"5550003", "no answer", 3000, -1, {"TAPI MESSAGE - DISCONNECTED - NO ANSWER"}},
      {"5550004", "no dialtone", 3000, -1, {"TAPI MESSAGE - DISCONNECTED - NO DIAL TONE"}},
      {"5550005", "no carrier", 3000, -1, {"TAPI MESSAGE - DISCONNECTED UNKNOWN REASON"}},
      {"5550006", "error", 3000, -1, {"lineMakeCall() Failed!!!", "TAPI ERROR - Operation Failed"}},
      {"5550007", "silence", 200, -1, {"Calling lineDrop()...", "Debug - CModem::AutoBaud  return NoConnect"}},
  };
  std::vector<std::pair<std::string, std::string>> outcomes;
  for (const Case& c : cases) outcomes.emplace_back(c.number, c.outcome);
  StartModem(OneCallPerNumber(outcomes));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    const std::size_t before = Trace().size();
    auto modem = NewKdrComModem();
    ASSERT_TRUE(modem->Open(1, 1200));
    // Dial succeeds even for the "error" outcome. The failure reaches the caller only as
    // AutoBaud's -1.
    ASSERT_TRUE(modem->Dial(c.number));
    EXPECT_EQ(modem->AutoBaud(c.limitMs), c.result);
    EXPECT_EQ(modem->IsCD(), c.result == 1200);
    modem->Hangup();
    // Destroying the modem before the trace is read puts its last lines into this case's part of
    // the log and not the next one's.
    modem.reset();
    const std::string trace = Trace().substr(before);
    // The leading " - " ties the text to the start of a traced message, right after a separator.
    for (const std::string& text : c.traced) EXPECT_TRUE(Holds(trace, " - " + text)) << text << trace;
    if (c.result != 1200) {
      EXPECT_FALSE(Holds(trace, "CONNECTED SUCCESSFULLY"));
    }
  }
  std::vector<std::string> dialled;
  for (const Case& c : cases) dialled.push_back(c.number);
  EXPECT_EQ(modem_->Dials(), dialled);
  // The answered call was ended by the escape sequence and "ATH"; the silent
  // dial was aborted by the hang-up.
  EXPECT_EQ(modem_->Details("hangup"), std::vector<std::string>{"local"});
  EXPECT_EQ(modem_->Details("abort").size(), 1u);
}

TEST_F(ModemTest, ASlowAnswerIsAwaitedOnlyWithinTheLimit) {
  StartModem(R"({"guard": 0.05, "numbers": {"5550200": [{"outcome": "connect", "delay": 0.3}]}})");
  auto modem = NewKdrComModem();
  ASSERT_TRUE(modem->Open(1, 1200));
  ASSERT_TRUE(modem->Dial("5550200"));
  // The answer comes after 0.3 s, so a 50 ms wait ends without it. Running out of time must not
  // drop the call, because the next AutoBaud still has to find it.
  EXPECT_EQ(modem->AutoBaud(50), CModem::kNoConnect);
  EXPECT_EQ(modem->AutoBaud(3000), CModem::kConnected);
  EXPECT_TRUE(modem->IsCD());
}

TEST_F(ModemTest, BytesPassBothWaysAndAFarEndHangUpEndsTheCall) {
  StartModem(AnsweredCall(", \"drop_after_bytes\": 3"));
  auto modem = Connected();
  char byte = 0;
  // Nothing comes: the read gives up at its limit and the call stays up.
  EXPECT_FALSE(modem->ReadByte(byte, 50, false));
  EXPECT_TRUE(modem->IsCD());
  // A and B are bytes one and two of the three the far end allows, so the call survives both.
  for (char c : std::string("AB")) ASSERT_TRUE(modem->WriteByte(c, false));
  std::string echoed;
  while (echoed.size() < 2 && modem->ReadByte(byte, 2000, false)) echoed += byte;
  EXPECT_EQ(echoed, "AB");
  EXPECT_EQ(modem->GetTransmitCount(), 0);

  // The third byte makes the far end hang up.
  ASSERT_TRUE(modem->WriteByte('C', false));
  ASSERT_TRUE(modem_->WaitFor({"hangup", "remote"}));
  // The echo of C may still arrive before the end of the call shows. The loop stops at the first
  // failed read and is bounded at three, so it cannot hang.
  for (int i = 0; i < 3 && modem->ReadByte(byte, 2000, false); ++i) {
  }
  EXPECT_FALSE(modem->IsCD());
  EXPECT_FALSE(modem->ReadByte(byte, 2000, false));
  EXPECT_FALSE(modem->WriteByte('D', false));
  // D is missing here, which shows that the refused write sent nothing.
  EXPECT_EQ(modem_->Received(), "ABC");
  EXPECT_TRUE(Holds(Trace(), " - TAPI MESSAGE - HOST DISCONNECTED"));

  // The far end has a new line for the next call.
  modem->Hangup();
  EXPECT_TRUE(modem->Dial(kAnswered));
  EXPECT_EQ(modem->AutoBaud(3000), CModem::kConnected);
}

TEST_F(ModemTest, ALocalHangUpIsSeenByTheFarEndAndFreesTheLine) {
  StartModem(AnsweredCall());
  auto modem = Connected();
  EXPECT_TRUE(modem->Hangup());
  EXPECT_FALSE(modem->IsCD());
  char byte = 0;
  // With a limit of 0 the read must fail at once, not wait on a line that is down.
  EXPECT_FALSE(modem->ReadByte(byte, 0, false));
  EXPECT_TRUE(modem_->WaitFor({"escape", ""}));
  EXPECT_TRUE(modem_->WaitFor({"hangup", "local"}));
  const std::string trace = Trace();
  for (const char* text : {"CModem::HangUp()", "Closing Communication Handle...", "Calling lineDrop()...",
                           "Calling lineClose()..."}) {
    EXPECT_TRUE(Holds(trace, text)) << text;
  }
  // The other server can take the line at once.
  auto other = NewKdrComModem();
  // The first modem object still exists, so the hang-up itself, not its destructor, must have
  // released the line.
  ASSERT_TRUE(other->Open(1, 1200));
  EXPECT_TRUE(other->Dial(kAnswered));
}

TEST_F(ModemTest, TheLineIsFoundByItsNameInAnyCaseTheLaterSectionWinning) {
  StartModem(AnsweredCall());
  // Of two sections of one name, the later one's device counts.
  root_.Write("etc/modems.ini", "[usr MODEM]\r\nDEVICE=" + root_.File("no-such-device") + "\r\n" +
                                    root_.Read("etc/modems.ini"));
  Settings("Usr Modem", "YES");
  auto modem = NewKdrComModem();
  ASSERT_TRUE(modem->Open(1, 1200));
  EXPECT_TRUE(Holds(Trace(), "Calling lineNegotiateAPIVerision() on Device 0"));
  // The two sections make one line, device 0, under the first section's spelling. The successful
  // call below shows that the device came from the later one.
  EXPECT_TRUE(Holds(Trace(), "SELECTED LINE :  usr MODEM"));
  ASSERT_TRUE(modem->Dial(kAnswered));
  EXPECT_EQ(modem->AutoBaud(3000), CModem::kConnected);
}

TEST_F(ModemTest, ALineNameThatNamesNoLineFailsTheOpen) {
  StartModem(AnsweredCall());
  Settings("Courier V.Everything", "YES");
  auto modem = NewKdrComModem();
  EXPECT_FALSE(modem->Open(1, 1200));
  EXPECT_TRUE(Holds(Trace(), "SelectLine() Failed!!!"));
  // Dialling after a failed open must be refused as well, with no number reaching the modem.
  EXPECT_FALSE(modem->Dial(kAnswered));
  EXPECT_TRUE(modem_->Dials().empty());
}

TEST_F(ModemTest, AFailedDialIsTracedAndNothingIsDialled) {
  struct Case {
    const char* script;
    const char* keys;
    const char* number;
    std::vector<std::string> traced;
  };
  // Open succeeds in all of these cases, since the device, its format and the init string are
  // first tried by Dial. ANSWERWAIT=100 keeps the case of the mute modem short.
  const Case cases[] = {
      {"{}", "DEVICE=/nonexistent/modem", kAnswered, {"TAPI ERROR - No Device Found", "lineOpen() Failed!!!"}},
      {"{}", "FORMAT=9X1", kAnswered, {"TAPI ERROR - Invalid Parameter", "lineOpen() Failed!!!"}},
      {"{\"init\": \"error\"}", "", kAnswered, {"lineMakeCall() Failed!!!", "TAPI ERROR - Operation Failed"}},
      {"{\"init\": \"silence\"}", "ANSWERWAIT=100", kAnswered, {"lineMakeCall() Failed!!!", "TAPI ERROR - Operation Failed"}},
      // A number cannot carry a command of its own to the modem.
      {"{}", "", "5550100;ATS0=1", {"lineMakeCall() Failed!!!", "TAPI ERROR - Invalid Parameter"}},
      {"{}", "", "5550100\rATS0=1", {"lineMakeCall() Failed!!!", "TAPI ERROR - Invalid Parameter"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + std::string(" ") + c.number);
    ::unlink(ModemLinesFile().c_str());
    // The lines file was removed just before, so the line has this case's keys and nothing left
    // from the case before.
    StartModem(c.script, c.keys);
    const std::size_t before = Trace().size();
    auto modem = NewKdrComModem();
    ASSERT_TRUE(modem->Open(1, 1200));
    EXPECT_FALSE(modem->Dial(c.number));
    EXPECT_EQ(modem->AutoBaud(100), CModem::kNoConnect);
    modem.reset();
    const std::string trace = Trace().substr(before);
    for (const std::string& text : c.traced) EXPECT_TRUE(Holds(trace, text)) << text << trace;
    EXPECT_TRUE(modem_->Dials().empty());
    // StartModem builds the new simulator before it lets go of the old one, and both use the path
    // "peer". The old one must therefore be gone first.
    modem_.reset();
  }
}

TEST_F(ModemTest, ALineHeldByOneServerIsRefusedToTheOtherUntilReleased) {
  StartModem(AnsweredCall(), "LOCKWAIT=200");
  auto kdrcom = Connected();
  CModem fennick(kFennickComModem, std::make_unique<TModemSettingsOf<CIniFile>>());
  // Opening works while the other server holds the line, because it is Dial that claims it.
  ASSERT_TRUE(fennick.Open(1, 2400));
  const auto start = MonotonicNow();
  EXPECT_FALSE(fennick.Dial(kAnswered));
  // The refusal may come only after the full LOCKWAIT of 200 ms.
  EXPECT_GE(MonotonicNow() - start, milliseconds(200));
  EXPECT_TRUE(Holds(Trace("FZ"), "TAPI ERROR - Resource Unavailable"));
  EXPECT_TRUE(Holds(Trace("FZ"), "lineOpen() Failed!!!"));
  EXPECT_EQ(modem_->Dials().size(), 1u);

  // A longer wait sees the line come free while it waits.
  ::unlink(ModemLinesFile().c_str());
  modem_->AddLine("USR Modem", "INIT=AT&F\r\nLOCKWAIT=10000");
  ASSERT_TRUE(fennick.Open(1, 2400));
  // Dial blocks while it waits for the line, so it runs on its own thread while this one hangs up.
  auto dial = std::async(std::launch::async, [&] { return fennick.Dial(kAnswered); });
  // Gives the dial time to start waiting. Should it start later, it finds the line free and the
  // test still passes.
  std::this_thread::sleep_for(milliseconds(100));
  kdrcom->Hangup();
  ASSERT_TRUE(dial.get());
  EXPECT_EQ(fennick.AutoBaud(3000), CModem::kConnected);
  EXPECT_EQ(modem_->Dials().size(), 2u);
  fennick.Close();
  EXPECT_TRUE(Holds(Trace("FZ"), "CModem::Close()"));
  // The first modem was hung up but not closed, so a Close line here would mean that the servers'
  // traces had mixed.
  EXPECT_FALSE(Holds(Trace("TWL"), "CModem::Close()"));
}

TEST_F(ModemTest, TheStoredConfigurationSetsTheModemUpElseTheLinesInitString) {
  struct Case {
    std::string file;  // empty: no file
    const char* traced;
    const char* init;
  };
  // The file is a four-byte length, lowest byte first, then the string: 6 for the six characters
  // of "ATZ&C1". The explicit count of 4 is needed because the zero bytes would otherwise end the
  // literal.
  const std::string written = std::string("\x06\x00\x00\x00", 4) + "ATZ&C1";
  // The broken files fail at successive steps: two bytes are too few for the length, a length of
  // 10 has only 3 characters behind it, and a carriage return inside the string is refused. Each
  // falls back to the line's INIT and still connects.
  const Case cases[] = {
      {written, "Calling lineSetDevConfig()...", "ATZ&C1"},
      {"", "***Failed opening modem configuration file***", "AT&F"},
      {std::string("\x06\x00", 2), "***Failed reading size from Modem Config File***", "AT&F"},
      {std::string("\x0A\x00\x00\x00", 4) + "ATZ", "***Failed reading Modem Configuration***", "AT&F"},
      {std::string("\x03\x00\x00\x00", 4) + "A\rT", "***lineSetDevConfig Failed***", "AT&F"},
  };
  StartModem(AnsweredCall());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.traced);
    const std::string path = MapPath("C:\\TWL\\ModemSettings.mcf");
    ::unlink(path.c_str());
    if (!c.file.empty()) root_.Write("TWL/ModemSettings.mcf", c.file);
    const std::size_t before = Trace().size();
    const std::size_t commands = modem_->Details("command").size();
    auto modem = NewKdrComModem();
    ASSERT_TRUE(modem->Open(1, 1200));
    ASSERT_TRUE(modem->Dial(kAnswered));
    EXPECT_EQ(modem->AutoBaud(3000), CModem::kConnected);
    // There is no explicit hang-up, so the destructor has to free the line for the next case's
    // dial.
    modem.reset();
    EXPECT_TRUE(Holds(Trace().substr(before), c.traced));
    // A call adds exactly one "command" event, the init string, so the last event is the one this
    // call used.
    ASSERT_EQ(modem_->Details("command").size(), commands + 1);
    EXPECT_EQ(modem_->Details("command").back(), c.init);
  }
  // The set-up programs' writer gives the layout the line reads.
  const std::string path = MapPath("C:\\TWL\\ModemSettings.mcf");
  ASSERT_TRUE(WriteModemSettingsFile(path, "ATZ&C1"));
  EXPECT_EQ(root_.Read("TWL/ModemSettings.mcf"), written);
}

TEST_F(ModemTest, TheLowLevelTraceHoldsControlBytesOnlyAndOnlyWhenAskedFor) {
  testing::FixClock(2006, 12, 8, 9, 5, 7);
  StartModem(AnsweredCall());
  {
    Settings("USR Modem", "NO");
    auto modem = Connected();
    modem->Hangup();
  }
  // No modem was opened under the "YES" that SetUp wrote, so a log file could come only from the
  // call made under "NO".
  EXPECT_FALSE(FileExists(root_.File("TWL/txrx_lowlevel.log")));

  Settings("USR Modem", "YES");
  auto modem = Connected();
  const std::string card = "4111111111111111";
  ASSERT_TRUE(modem->WriteByte(kStx, true));
  for (char c : card) ASSERT_TRUE(modem->WriteByte(c, false));
  ASSERT_TRUE(modem->WriteByte(kEtx, true));
  // The echo: STX, the data, ETX, read as the line protocol reads a frame.
  std::string echoed;
  char byte = 0;
  for (std::size_t i = 0; i < card.size() + 2; ++i) {
    // Of the 18 bytes echoed, only the first and the last, STX and ETX, are read as control bytes.
    // The 16 card digits between them must leave no mark in the trace.
    const bool control = i == 0 || i == card.size() + 1;
    if (modem->ReadByte(byte, 2000, control)) echoed += byte;
  }
  EXPECT_EQ(echoed, kStx + card + kEtx);
  modem->Hangup();
  modem.reset();

  const std::string trace = Trace();
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // log begins.
  EXPECT_EQ(trace.rfind("\n12/08/2006 09:05:07 - CModem Constructor", 0), 0u) << trace;
  // The trace starts in the receiving direction: the ENQ needs no heading.
  EXPECT_TRUE(Holds(trace, "return 1200\x05\nS: \x02\x03\nR: \x02\x03\n")) << trace;
  EXPECT_FALSE(Holds(trace, "4111"));
  // Looks for the later digits too, so that a trace missing just the start of the number would
  // also be caught.
  EXPECT_FALSE(Holds(trace, "1111"));
  EXPECT_TRUE(Holds(trace, "\n12/08/2006 09:05:07 - CModem Destructor"));
  struct stat st;
  ASSERT_EQ(::stat(root_.File("TWL/txrx_lowlevel.log").c_str(), &st), 0);
  // The mask drops the file type bits. Owner and group may read and write the log, others have no
  // access.
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

}  // namespace
}  // namespace quorlen
