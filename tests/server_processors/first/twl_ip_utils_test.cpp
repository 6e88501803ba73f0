// The VPN and ping checks of the first processor's IP connection, run against
// stand-in programs named in the test root's "etc/vpn.ini".
#include "server/processors/first/twl_ip_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings/vskkdr_ini.h"
#include "platform/process.h"
#include "server/processors/first/vpn_commands.h"
#include "tests/server_processors/first/vpn_stubs.h"
#include "tests/support/settings_fixture.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::StubRun;
using testing::TraceCapture;
using testing::VpnStubs;
using Strings = std::vector<std::string>;

constexpr const char* kEstablishing = "A connection is already in the process of being established.";

class TWLIPUtilsTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    BeTheServer();
    // The tests count on these three hosts: PingHost takes IPADDRESS, PingGatewayHosts the two
    // IPSSL addresses, primary first.
    root_.Write("TWL/DezOri.INI",
                "[IP DETAILS]\r\nIPADDRESS=10.1.1.1\r\nIPSSLADDRESS_PRIMARY=gw1.example.net\r\n"
                "IPSSLADDRESS_SECONDARY=10.2.2.2\r\n");
  }
  void TearDown() override {
    // The limit is set through the class and not through utils_, so the 2 s of the hung-command
    // test would carry over into later tests. Clearing it here works even when a test stops early
    // at an ASSERT.
    TTWLIPUtils::SetCommandLimitForTesting(0ms);
    SettingsTest::TearDown();
  }

  // Puts the values in just as given, so that malformed hosts reach the code under test unaltered.
  void WriteHosts(const std::string& address, const std::string& primary, const std::string& secondary) {
    root_.Write("TWL/DezOri.INI", "[IP DETAILS]\r\nIPADDRESS=" + address + "\r\nIPSSLADDRESS_PRIMARY=" + primary +
                                      "\r\nIPSSLADDRESS_SECONDARY=" + secondary + "\r\n");
  }
  // The ping stub, its calls answered in turn by these exit codes.
  void SetPing(const std::vector<int>& exits) {
    // Each run prints the same text, so only the exit code can make a difference: {1, 0} is a
    // first ping that fails and a second that is answered.
    std::vector<StubRun> runs;
    for (int code : exits) runs.push_back({{"ping output"}, code});
    stubs_.Set("PING", {"-c", "1", "{HOST}"}, runs);
  }
  // Takes the last argument of each call, so it fits only commands whose arguments end with
  // {HOST}; a call without arguments would break back().
  Strings Hosts(const std::string& section = "PING") const {
    Strings hosts;
    for (const testing::StubCall& call : stubs_.Calls(section)) hosts.push_back(call.arguments.back());
    return hosts;
  }
  std::size_t Errors(const TraceCapture& trace) const {
    std::size_t n = 0;
    for (const testing::TraceEntry& entry : trace.Entries()) n += entry.isError ? 1 : 0;
    return n;
  }

  // Built from root_, which belongs to the base class and so exists before this member does.
  VpnStubs stubs_{root_};
  TTWLIPUtils utils_;
};

// ---- Running a command ------------------------------------------------------

TEST_F(TWLIPUtilsTest, RunBatchGivesTheOutputWithTheExitCodeAsItsLastLine) {
  // The braces hold the output lines, the exit code, whether the run hangs, and further lines that
  // come after the output. "two words" must arrive as one argument, which shows that no shell
  // splits it.
  stubs_.Set("STATUS", {"stat", "two words"}, {{{"Status: connected", "", "Time: 0 day(s)"}, 7, false, {"warning"}}});
  stubs_.Write();
  int pumped = 0;
  SetMessagePump([&] { ++pumped; });
  Strings lines;
  const TVpnCommands commands("test");
  const int code = utils_.RunBatch(commands.Find(TVpnCommandKind::Status)->Argv(), lines);
  // The pump holds a reference to the local count, so it is taken out before the test returns.
  SetMessagePump(nullptr);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(lines, (Strings{"Status: connected", "", "Time: 0 day(s)", "warning", "7"}));
  EXPECT_GT(pumped, 0);  // the application's messages go on while it waits
  ASSERT_EQ(stubs_.Calls("STATUS").size(), 1u);
  EXPECT_EQ(stubs_.Calls("STATUS")[0].arguments, (Strings{"stat", "two words"}));

  TraceCapture trace;
  // The old line must vanish: a program that cannot be started gives code 1, and "1" is then the
  // only line left.
  lines = {"old"};
  EXPECT_EQ(utils_.RunBatch({root_.File("no/such/program")}, lines), 1);
  EXPECT_EQ(lines, Strings{"1"});
  EXPECT_EQ(trace.Lines(),
            Strings{"ERROR: TTWLIPUtils.RunHidden- " + root_.File("no/such/program") + " could not be started"});
  EXPECT_FALSE(utils_.RunHidden("", {}));
}

// ---- IsConnected ------------------------------------------------------------

TEST_F(TWLIPUtilsTest, IsConnectedWhenTheStatusCommandEndsWith202) {
  struct Case {
    int exit;
    bool connected;
  };
  // 200 is success for Connect but not here: only 202 means connected. The runs are used up in
  // this order, one for each IsConnected call in the loop below.
  const std::vector<Case> cases = {{202, true}, {0, false}, {200, false}, {1, false}};
  std::vector<StubRun> runs;
  for (const Case& c : cases) runs.push_back({{"Client status", "Tunnel: " + std::to_string(c.exit)}, c.exit});
  stubs_.Set("STATUS", {"stat"}, runs);
  stubs_.Write();
  for (const Case& c : cases) EXPECT_EQ(utils_.IsConnected(), c.connected) << c.exit;
  EXPECT_EQ(stubs_.Calls("STATUS").size(), cases.size());
}

TEST_F(TWLIPUtilsTest, AStatusCommandPastItsLimitCountsAsNotConnectedAndIsEnded) {
  TTWLIPUtils::SetCommandLimitForTesting(2s);
  // The run has the right text and the right code but hangs, so neither may count once the 2 s are
  // over.
  stubs_.Set("STATUS", {"stat"}, {{{"202"}, 202, true}});
  stubs_.Write();
  TraceCapture trace;
  // Started before the call, since IsConnected returns only after the hung command has been dealt
  // with.
  testing::StubWatch watch(stubs_, "STATUS");
  EXPECT_FALSE(utils_.IsConnected());
  stubs_.ExpectHungCallEnded("STATUS", watch.Stop());
  EXPECT_EQ(trace.Lines(), Strings{"ERROR: TTWLIPUtils.RunHidden- " + testing::VpnCommandStub() +
                                   " did not end within 2 s and was ended"});
}

// ---- Connect and Disconnect -------------------------------------------------

TEST_F(TWLIPUtilsTest, ConnectIsConnectedOnExit200WithTheFirstProfileByName) {
  // Zulu is written first and Aardvark sorts first but is no .pcf file, so neither creation order
  // nor plain name order gives Alpha; its upper-case ending must match too.
  root_.Write("vpn/Profiles/Zulu.pcf", "");
  root_.Write("vpn/Profiles/Alpha.PCF", "");
  root_.Write("vpn/Profiles/Aardvark.txt", "");
  stubs_.Set("CONNECT", {"connect", "{PROFILE}", "notrayicon"}, {{{"Initializing the VPN connection."}, 200}},
             {"PROFILES=" + root_.File("vpn/Profiles")});
  stubs_.Write();
  EXPECT_EQ(utils_.GetProfileName(), "Alpha");
  // The install path is the folder of the configured program: all that stands before the last
  // slash.
  EXPECT_EQ(utils_.GetInstallPath(), testing::VpnCommandStub().substr(0, testing::VpnCommandStub().rfind('/')));
  EXPECT_TRUE(utils_.Connect());
  ASSERT_EQ(stubs_.Calls("CONNECT").size(), 1u);
  EXPECT_EQ(stubs_.Calls("CONNECT")[0].arguments, (Strings{"connect", "Alpha", "notrayicon"}));
}

TEST_F(TWLIPUtilsTest, ConnectWithoutAProfilePassesProfileNotFound) {
  // This folder is not created, so no profile can be found; the command still runs, with a fixed
  // word in place of {PROFILE}, and its exit code 1 makes Connect fail.
  stubs_.Set("CONNECT", {"connect", "{PROFILE}"}, {{{"Unable to find the profile"}, 1}},
             {"PROFILES=" + root_.File("no-profiles")});
  stubs_.Write();
  EXPECT_FALSE(utils_.Connect());
  ASSERT_EQ(stubs_.Calls("CONNECT").size(), 1u);
  EXPECT_EQ(stubs_.Calls("CONNECT")[0].arguments, (Strings{"connect", "ProfileNotFound"}));
}

TEST_F(TWLIPUtilsTest, AnExistingConnectionCountsAsConnectedInAnyLetterCaseAndWhateverTheExitCode) {
  // The first run has the phrase in capitals with exit 1, the second has it among the further
  // lines with exit 0, and both count. The third speaks of a connection but lacks the phrase, and
  // its exit 1 fails.
  stubs_.Set("CONNECT", {"connect"},
             {{{"Initializing", "A CONNECTION ALREADY EXISTS"}, 1},
              {{"Initializing"}, 0, false, {"Error: a connection already exists."}},
              {{"Initializing", "Secure VPN Connection terminated locally by the Client."}, 1}});
  stubs_.Write();
  EXPECT_TRUE(utils_.Connect());
  EXPECT_TRUE(utils_.Connect());
  EXPECT_FALSE(utils_.Connect());
  EXPECT_EQ(stubs_.Calls("CONNECT").size(), 3u);
}

TEST_F(TWLIPUtilsTest, AConnectionBeingEstablishedIsTakenDownAndMadeAgainOnce) {
  // Traced: the first connect reports the half-made connection, one disconnect follows, and the
  // second connect exits 200. That makes two CONNECT calls and one DISCONNECT.
  stubs_.Set("CONNECT", {"connect"}, {{{"Initializing", kEstablishing}, 1}, {{"Connected"}, 200}});
  stubs_.Set("DISCONNECT", {"disconnect"}, {{{"Disconnecting"}, 0}});
  stubs_.Write();
  EXPECT_TRUE(utils_.Connect());
  EXPECT_EQ(stubs_.Calls("CONNECT").size(), 2u);
  ASSERT_EQ(stubs_.Calls("DISCONNECT").size(), 1u);
  EXPECT_EQ(stubs_.Calls("DISCONNECT")[0].arguments, Strings{"disconnect"});
}

TEST_F(TWLIPUtilsTest, WithoutAVpnClientNothingConnectsAndOneLineSaysSo) {
  // The file is there but has only a [PING] section, so every VPN command is missing while the
  // ping still works.
  stubs_.Set("PING", {"{HOST}"}, {{{}, 0}});
  stubs_.Write();
  TraceCapture trace;
  EXPECT_FALSE(utils_.Connect());
  ASSERT_EQ(trace.Lines().size(), 1u);
  EXPECT_EQ(trace.Lines()[0], "ERROR: TTWLIPUtils.Connect- no VPN client is set up (no [CONNECT] in " +
                                  root_.File("etc/vpn.ini") + ")");
  // Cleared between calls so that each count of 1 belongs to one method alone.
  trace.Clear();
  EXPECT_FALSE(utils_.IsConnected());
  EXPECT_EQ(trace.Lines().size(), 1u);
  trace.Clear();
  utils_.Disconnect();
  EXPECT_EQ(trace.Lines().size(), 1u);
  EXPECT_EQ(utils_.GetInstallPath(), "");
  EXPECT_EQ(utils_.GetProfileName(), "");
  EXPECT_TRUE(utils_.PingHost());  // the ping is no part of the VPN client
}

// ---- Pings ------------------------------------------------------------------

TEST_F(TWLIPUtilsTest, ThePrimaryGatewayAnsweringIsEnough) {
  // A single ping is expected: the secondary is not tried once the primary answers.
  SetPing({0});
  stubs_.Write();
  EXPECT_TRUE(utils_.PingGatewayHosts(true));
  EXPECT_EQ(Hosts(), Strings{"gw1.example.net"});
  EXPECT_EQ(TVSKKDRini().IPSSLAddressPrimary, "gw1.example.net");
}

TEST_F(TWLIPUtilsTest, OnlyTheSecondaryAnsweringMakesItThePrimary) {
  // The primary fails with 1 and the secondary answers with 0, so the two addresses change places
  // in the settings.
  SetPing({1, 0});
  stubs_.Write();
  EXPECT_TRUE(utils_.PingGatewayHosts(true));
  ASSERT_EQ(stubs_.Calls("PING").size(), 2u);
  EXPECT_EQ(stubs_.Calls("PING")[0].arguments, (Strings{"-c", "1", "gw1.example.net"}));
  EXPECT_EQ(stubs_.Calls("PING")[1].arguments, (Strings{"-c", "1", "10.2.2.2"}));
  // A settings object made after the call shows that the swap was saved and not merely held in
  // utils_.
  const TVSKKDRini settings;
  EXPECT_EQ(settings.IPSSLAddressPrimary, "10.2.2.2");
  EXPECT_EQ(settings.IPSSLAddressSecondary, "gw1.example.net");
}

TEST_F(TWLIPUtilsTest, NoGatewayAnsweringLeavesTheAddresses) {
  // The call with true uses up 1 and 2, one for each gateway; the call with false makes one ping
  // and takes the last 1, hence three pings in all.
  SetPing({1, 2, 1});
  stubs_.Write();
  EXPECT_FALSE(utils_.PingGatewayHosts(true));
  EXPECT_EQ(Hosts(), (Strings{"gw1.example.net", "10.2.2.2"}));
  EXPECT_FALSE(utils_.PingGatewayHosts(false));
  EXPECT_EQ(Hosts().size(), 3u);
  EXPECT_EQ(TVSKKDRini().IPSSLAddressPrimary, "gw1.example.net");
}

// The exit code decides, not the words: a reply from a router that reports the
// host unreachable is no answer of the host.
TEST_F(TWLIPUtilsTest, PingHostPingsTheVpnHostAndGoesByTheExitCode) {
  stubs_.Set("PING", {"-c", "1", "{HOST}"},
             {{{"Reply from 10.9.9.9: Destination host unreachable."}, 1}, {{"64 bytes from 10.1.1.1"}, 0}});
  stubs_.Write();
  EXPECT_FALSE(utils_.PingHost());
  EXPECT_TRUE(utils_.PingHost());
  // Both pings go to IPADDRESS; the gateway addresses play no part in PingHost.
  EXPECT_EQ(Hosts(), (Strings{"10.1.1.1", "10.1.1.1"}));
}

TEST_F(TWLIPUtilsTest, WithoutAPingSectionTheSystemPingIsNamed) {
  // Nothing is written here, so there is no settings file: the ping falls back on the system's
  // program, while Connect has no fallback and is null.
  const TVpnCommands commands("test");
  ASSERT_NE(commands.Find(TVpnCommandKind::Ping), nullptr);
  EXPECT_EQ(commands.Find(TVpnCommandKind::Ping)->Argv(kHostPlaceholder, "gw1.example.net"),
            (Strings{"/usr/bin/ping", "-c", "1", "-W", "2", "gw1.example.net"}));
  EXPECT_EQ(commands.Find(TVpnCommandKind::Connect), nullptr);
}

// ---- Refused input ----------------------------------------------------------

TEST_F(TWLIPUtilsTest, HostsThatAreNotHostNamesOrAddressesAreNeverPinged) {
  SetPing({0});
  stubs_.Write();
  // These would be read as an option, hold shell characters, bring in a second argument, or name
  // no host at all.
  for (const char* host : {"-oX", "a;b", "10.0.0.1 -f", "", "h&x|y"}) {
    WriteHosts(host, host, "-n");
    TraceCapture trace;
    EXPECT_FALSE(utils_.PingHost()) << host;
    EXPECT_FALSE(utils_.PingGatewayHosts(true)) << host;
    // Three refusals a pass: one from PingHost and one for each gateway, the secondary being "-n".
    EXPECT_EQ(Errors(trace), 3u) << host;
    EXPECT_TRUE(trace.Contains("ERROR: TTWLIPUtils.PingHost- \"" + std::string(host) + "\" is not a host name"));
  }
  EXPECT_TRUE(stubs_.Calls("PING").empty());
  // An IPv6 address and a hyphen inside a name are allowed. The "x" is never reached, because the
  // primary answers.
  WriteHosts("::1", "host-1.example", "x");
  EXPECT_TRUE(utils_.PingHost());
  EXPECT_TRUE(utils_.PingGatewayHosts(true));
  EXPECT_EQ(Hosts(), (Strings{"::1", "host-1.example"}));
}

TEST_F(TWLIPUtilsTest, ASettingsFileOthersMayWriteIsRefused) {
  stubs_.Set("STATUS", {"stat"}, {{{}, 202}});
  stubs_.Set("PING", {"{HOST}"}, {{{}, 0}});
  const std::string file = root_.File("etc/vpn.ini");
  // Writable by group and others, by the group alone, and by others alone: each is enough for the
  // file to be refused.
  for (mode_t mode : {0666, 0620, 0602}) {
    stubs_.Write(mode);
    TraceCapture trace;
    EXPECT_FALSE(utils_.IsConnected());
    EXPECT_FALSE(utils_.PingHost());
    EXPECT_EQ(trace.Lines(), (Strings{"ERROR: TTWLIPUtils.IsConnected- " + file + " is not used: others may write it",
                                      "ERROR: TTWLIPUtils.PingHost- " + file + " is not used: others may write it"}))
        << mode;
  }
  EXPECT_TRUE(stubs_.Calls("STATUS").empty());
  EXPECT_TRUE(stubs_.Calls("PING").empty());
  // The same commands now run, so it was the file's mode and not its content that had them
  // refused.
  stubs_.Write(0644);
  EXPECT_TRUE(utils_.IsConnected());
}

TEST_F(TWLIPUtilsTest, ASettingsFileWithARelativeProgramIsRefused) {
  stubs_.Set("CONNECT", {"connect"}, {{{}, 200}});
  stubs_.Set("PING", {"{HOST}"}, {{{}, 0}});
  // Only [STATUS] is wrong and neither call below uses it: one bad section bars the whole file.
  stubs_.AddText("[STATUS]\r\nPROGRAM=vpnclient\r\nARG1=stat\r\n");
  stubs_.Write();
  TraceCapture trace;
  EXPECT_FALSE(utils_.Connect());
  EXPECT_FALSE(utils_.PingGatewayHosts(true));
  // One line for each call: PingGatewayHosts reports the file once, not once for each of its two
  // gateways.
  EXPECT_EQ(trace.Lines().size(), 2u);
  EXPECT_TRUE(trace.Contains("ERROR: TTWLIPUtils.Connect- " + root_.File("etc/vpn.ini") +
                             " is not used: PROGRAM of [STATUS] is not an absolute path"));
  EXPECT_TRUE(stubs_.Calls("CONNECT").empty());
  EXPECT_TRUE(stubs_.Calls("PING").empty());
}

}  // namespace
}  // namespace quorlen
