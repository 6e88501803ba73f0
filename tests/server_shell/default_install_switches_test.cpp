// The switches of QorlnSrvDefaults: what each one writes where the links read
// it, and the values and combinations it refuses before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file.h"
#include "platform/modem_line.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "server/installation/default_install_switches.h"
#include "tests/support/build_dir.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// The headless server's options go to a file of the test's root, never to
// the machine's /etc/quorlen.
class DefaultInstallSwitchesTest : public testing::TempRootTest {
 protected:
  // The base class has already made root_ when this body runs, so the path can be built from it.
  // The last argument, 1, makes the test's value replace one inherited from the environment.
  DefaultInstallSwitchesTest() {
    ::setenv(kServerOptionsFileVariable, root_.File("etc/quorlen-server.env").c_str(), 1);
  }
  // The variable belongs to the whole process, so it is removed before the next test; a value set
  // before the fixture ran is not put back.
  ~DefaultInstallSwitchesTest() override { ::unsetenv(kServerOptionsFileVariable); }
};

// The parser checks the bundle on disk, so the accepting cases need a regular file that really
// exists.
std::string CaBundle() { return testing::SourceDir() + "/tests/peers/tls/ca.pem"; }

// Each call opens the file again through MapPath, so it sees what was written last under the root
// then in force. The default "<absent>" lets a case tell a key that was never written from one
// with another value.
std::string Key(const char* file, const char* section, const char* key) {
  return TMemIniFile(MapPath(file)).ReadString(section, key, "<absent>");
}

// Takes the two steps in their order: parsing fills the request, and only a request that parsed is
// applied. A refusal is recorded as a failure with the parser's own text, and the false return
// lets callers stop through ASSERT_TRUE.
bool Apply(const std::vector<std::string>& args) {
  TDefaultInstallRequest request;
  std::string error;
  if (!ParseDefaultInstallSwitches(args, request, error)) {
    ADD_FAILURE() << error;
    return false;
  }
  ApplyDefaultInstallRequest(request, [](const std::string&) {});
  return true;
}

TEST_F(DefaultInstallSwitchesTest, TheIpLinkWithTheModemAsItsBackUp) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // The left side is a function rather than a string because the table is built before any case
    // is applied; reading must wait until Apply has written the files.
    std::vector<std::pair<std::function<std::string()>, std::string>> expected;
  };
  // The address is split into host and port, and an IPv6 host loses its brackets: "[::1]:4443" is
  // stored as "::1" and "4443". With IP alone both primary and secondary types are IP; adding
  // --modem turns the secondary into MODEM, even though that switch stands before --ip in its
  // case.
  const std::vector<Case> cases = {
      {"IP alone",
       {"--ip", "gateway.example:18129", "--ca-bundle", CaBundle()},
       {{[] { return Key(TwlIniPath, "COMM TYPE", "COMMTYPEPRIMARY"); }, "IP"},
        {[] { return Key(TwlIniPath, "COMM TYPE", "COMMTYPESECONDARY"); }, "IP"},
        {[] { return Key(TwlIniPath, "IP DETAILS", "IPTYPE"); }, "IPSSL"},
        {[] { return Key(TwlIniPath, "IP DETAILS", "IPSSLADDRESS_PRIMARY"); }, "gateway.example"},
        {[] { return Key(TwlIniPath, "IP DETAILS", "IPPort"); }, "18129"},
        {[] { return Key(TwlIniPath, "IP LINK", "CABUNDLE"); }, CaBundle()},
        {[] { return std::to_string(TVSKKDRini().CreditCardProcessor); }, "0"},
        {[] { return Key(FzIniPath, "COMMTYPE", "COMMTYPEPRIMARY"); }, "<absent>"}}},
      {"IP and the modem",
       {"--modem", "/dev/ttyS3", "--ip", "[::1]:4443"},
       {{[] { return Key(TwlIniPath, "COMM TYPE", "COMMTYPEPRIMARY"); }, "IP"},
        {[] { return Key(TwlIniPath, "COMM TYPE", "COMMTYPESECONDARY"); }, "MODEM"},
        {[] { return Key(TwlIniPath, "IP DETAILS", "IPSSLADDRESS_PRIMARY"); }, "::1"},
        {[] { return Key(TwlIniPath, "IP DETAILS", "IPPort"); }, "4443"},
        // Without a CA bundle the system's CAs are trusted.
        {[] { return Key(TwlIniPath, "IP LINK", "CABUNDLE"); }, "<absent>"},
        {[] { return Key(TwlIniPath, "PHONE NUMBERS", "CCAUTHPRIMARY"); }, "5550100"},
        {[] { return TMemIniFile(ModemLinesFile()).ReadString("Simulated Modem", "DEVICE", ""); }, "/dev/ttyS3"},
        {[] { return Key(FzIniPath, "COMMTYPE", "COMMTYPEPRIMARY"); }, "MODEM"}}},
      {"the gift query interface alone",
       {"--gift-web", "https://gift.example/fz/trx", "--ca-bundle", CaBundle()},
       {{[] { return Key(FzIniPath, "COMMTYPE", "COMMTYPEPRIMARY"); }, "IP"},
        {[] { return Key(FzIniPath, "COMMTYPE", "COMMTYPESECONDARY"); }, "IP"},
        {[] { return Key(FzIniPath, "IP SETTINGS", "PRIMARYIPURL"); }, "https://gift.example/fz/trx"},
        {[] { return Key(FzIniPath, "IP SETTINGS", "CABUNDLE"); }, CaBundle()},
        {[] { return Key(FzIniPath, "PHONE NUMBERS", "CCAUTHPRIMARY"); }, "<absent>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A root for each case keeps one case's files from the next. The second case expects CABUNDLE
    // to be absent, and the first one writes it.
    const testing::TempRoot root;
    ASSERT_TRUE(Apply(c.args));
    for (const auto& [read, expected] : c.expected) EXPECT_EQ(read(), expected);
  }
}

// These cases call the parser alone and never apply a request, so each refusal has to come from
// the parser.
TEST_F(DefaultInstallSwitchesTest, BadValuesAndCombinationsAreRefusedBeforeAnythingIsWritten) {
  const std::string ca = CaBundle();
  const std::string fifo = root_.File("ca.fifo");
  // Opening a FIFO for reading can block until a writer appears, so its type has to be known
  // before it is opened. Were it not created, the case would meet a missing file instead of one of
  // the wrong kind.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A link of the root that leads out of it.
  ASSERT_EQ(::symlink("/etc", root_.File("Out").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string error;  // a part of it
  };
  // Several rows sit just past a limit: port 65536, and a merchant ID of 16 characters where 15
  // are allowed. The host with a NUL inside passes its length, 12, because otherwise the string
  // would end at "gate" and test something else. C:\Out\Store looks as if it lies below the root,
  // but the Out link made above leads to /etc, so comparing the text of the path would not be
  // enough.
  const std::vector<Case> cases = {
      {{"--colour"}, "unknown switch --colour"},
      {{"--port"}, "--port needs N"},
      {{"--port", "0"}, "1 to 65535"},
      {{"--port", "65536"}, "1 to 65535"},
      {{"--port", "26x"}, "1 to 65535"},
      {{"--port", "-5"}, "1 to 65535"},
      {{"--ip", "gateway.example"}, "HOST:PORT"},
      {{"--ip", ":443"}, "HOST:PORT"},
      {{"--ip", "gateway.example:"}, "HOST:PORT"},
      {{"--ip", "gateway.example:99999"}, "HOST:PORT"},
      {{"--ip", "::1:443"}, "HOST:PORT"},
      {{"--ip", "[::1]443"}, "HOST:PORT"},
      {{"--ip", std::string("gate\nway:443")}, "printable"},
      {{"--ip", std::string("gate\0way:443", 12)}, "printable"},
      {{"--modem", ""}, "--modem needs DEVICE (--modem=DEVICE)"},
      {{"--port="}, "--port needs N (--port=N)"},
      {{"--modem", "/dev/ttyS0\r"}, "printable"},
      {{"--gift-web", "http://gift.example/"}, "https://"},
      {{"--efsnet", "https://"}, "https://"},
      {{"--ca-bundle", "/nonexistent/ca.pem", "--ip", "h:1"}, "cannot use the CA bundle /nonexistent/ca.pem: No such"},
      // Nothing that would hold a link in open(), nor a folder or a device.
      {{"--ca-bundle", fifo, "--ip", "h:1"}, "cannot use the CA bundle " + fifo + ": it is not a regular file"},
      {{"--ca-bundle", "/dev/zero", "--ip", "h:1"}, "cannot use the CA bundle /dev/zero: it is not a regular file"},
      {{"--ca-bundle", root_.Path(), "--ip", "h:1"}, "it is not a regular file"},
      {{"--merchant-folder", "C:\\..\\"}, "--merchant-folder must name a folder below the system root"},
      {{"--merchant-folder", "C:\\Quorlen\\..\\..\\etc"}, "below the system root"},
      {{"--merchant-folder", "C:\\"}, "below the system root"},
      {{"--merchant-folder", "/etc/quorlen"}, "below the system root"},
      {{"--merchant-folder", "C:\\Out\\Store"}, "below the system root"},
      {{"--ca-bundle", ca}, "none is given"},
      {{"--efsnet", "https://efsnet.example/", "--ip", "h:1"}, "does not go with"},
      {{"--efsnet", "https://efsnet.example/", "--modem", "/dev/ttyS0"}, "does not go with"},
      {{"--efsnet-gift"}, "--efsnet-gift goes with --efsnet"},
      {{"--efsnet", "https://efsnet.example/", "--efsnet-gift", "--gift-web", "https://g.example/"},
       "not with --gift-web"},
      {{"--bank-id", "123456"}, "--bank-id takes one of 213500, 025600"},
      {{"--merchant-id", "1234567890123456"}, "up to 15 characters"},
      {{"--merchant-id", "12,34"}, "without a comma"},
      {{"--training", "yes"}, "--training takes on or off"},
      {{"--training"}, "--training needs on|off"},
  };
  // The checks in this loop are EXPECTs, so one wrong row does not hide the rows after it.
  for (const Case& c : cases) {
    // The rows have no names, so their joined arguments identify a failing one in the trace.
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    TDefaultInstallRequest request;
    std::string error;
    EXPECT_FALSE(ParseDefaultInstallSwitches(c.args, request, error));
    // An empty error fails here too, since no expected part is empty; a refusal must therefore say
    // why.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // Checked once after all the refusals: a parser that wrote the link's settings along the way
  // would have left this file behind.
  EXPECT_FALSE(FileExists(MapPath(TwlIniPath)));
  // Folders below the root, however written, are taken.
  for (const std::string& folder : {std::string("C:\\Quorlen\\Transactions\\Merchant1"), std::string("c:/Drop/../Store2"),
                                    root_.File("Quorlen/Store3")}) {
    // The second folder climbs with ".." but only from Drop back to the root, so it ends at Store2
    // inside it. The third is a full host path, accepted because it starts at the root, where
    // /etc/quorlen above is refused.
    TDefaultInstallRequest request;
    std::string error;
    EXPECT_TRUE(ParseDefaultInstallSwitches({"--merchant-folder", folder}, request, error)) << folder << ": " << error;
  }
}

// A root the package prepared: the operator's port, merchant and training
// mode change it; its other settings stay.
TEST_F(DefaultInstallSwitchesTest, ThePortTheMerchantAndTrainingChangeAnInstallationThatExists) {
  ASSERT_TRUE(Apply({"--port", "2626", "--training", "off"}));
  std::string options;
  ASSERT_TRUE(ReadWholeFile(ServerOptionsFile(), options));
  // The line end is part of the search, so this proves the value is empty; "=/T" would not match.
  EXPECT_NE(options.find("QUORLEN_SERVER_OPTIONS=\n"), std::string::npos) << options;
  {
    // Changes a setting that no switch of the second run names. The block ends this object before
    // that run, and the new TMonitorSetup below reads the settings afresh.
    TMonitorSetup server;
    server.DetailLevel = 3;
    server.Save();
  }
  // Runs on the same root as the first Apply, which makes it a change to an existing installation
  // rather than a new one.
  ASSERT_TRUE(Apply({"--port", "3000", "--merchant-id", "123456789012", "--bank-id", "025600", "--merchant-folder",
                     "C:\\Quorlen\\Transactions\\Store9", "--training", "on"}));
  const TMonitorSetup server;
  EXPECT_EQ(server.IPPort, "3000");
  EXPECT_EQ(server.DetailLevel, 3);
  const TVSKKDRini merchants;
  // A count of one shows that the merchant was changed in place, not added beside the first. It is
  // an ASSERT because the lines below use index 0.
  ASSERT_EQ(merchants.MerchantCount, 1);
  EXPECT_EQ(merchants.GetMerchantID(0), "123456789012");
  EXPECT_EQ(merchants.GetBankID(0), "025600");
  EXPECT_EQ(merchants.GetTransactionFolder(0), root_.File("Quorlen/Transactions/Store9"));
  EXPECT_TRUE(DirectoryExists(root_.File("Quorlen/Transactions/Store9")));
  ASSERT_TRUE(ReadWholeFile(ServerOptionsFile(), options));
  EXPECT_NE(options.find("QUORLEN_SERVER_OPTIONS=/T\n"), std::string::npos) << options;
}

TEST_F(DefaultInstallSwitchesTest, TheUsageNamesEverySwitch) {
  const std::string usage = DefaultInstallUsage("QorlnSrvDefaults");
  // The list is kept by hand and includes the value placeholders, so a new switch or a reworded
  // placeholder must be changed here as well. "--efsnet URL" and "--efsnet-gift" are separate
  // entries because neither text contains the other.
  for (const char* name : {"--port N", "--modem DEVICE", "--ip HOST:PORT", "--ca-bundle FILE", "--gift-web URL",
                           "--efsnet URL", "--efsnet-gift", "--merchant-id ID", "--bank-id ID", "--merchant-folder FOLDER",
                           "--training on|off", "--force", "--help"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
}

// Run by root on a root that belongs to the service's user (uid 65534 here):
// every file and folder it writes is that user's, and the settings files are
// readable by the root's group and no one else, whatever the umask.
TEST_F(DefaultInstallSwitchesTest, RunByRootOnAnotherUsersRootItWritesAsThatUser) {
  // Giving a folder to another uid with chown needs root's rights, so an ordinary user's run skips
  // the test instead of failing it.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the set-up program on a root of uid 65534";
  char place[] = "/tmp/quorlen-owner-XXXXXX";
  ASSERT_NE(::mkdtemp(place), nullptr);
  // An ASSERT that fails returns from the test at once, so the folder is removed by a destructor
  // rather than by a last statement.
  struct Remove {
    std::string path;
    ~Remove() { std::filesystem::remove_all(path); }
  } remove{place};
  // mkdtemp creates the folder with mode 0700, which would keep uid 65534 from reaching the root
  // inside it.
  ASSERT_EQ(::chmod(place, 0755), 0);
  const std::string root = std::string(place) + "/root";
  ASSERT_EQ(::mkdir(root.c_str(), 0750), 0);
  ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
  const std::string program = testing::BuildDir() + "/server/shell/QorlnSrvDefaults";
  // The argument after the script becomes $0, so the program's path needs no quoting inside the
  // script, and exec makes the exit code the program's own. With umask 000 nothing is masked off,
  // so the 0640 checked below must come from the program itself.
  const TCapturedRun run =
      RunCaptured({"/usr/bin/env", "QUORLEN_ROOT=" + root, "sh", "-c", "umask 000; exec \"$0\" --port 2700", program}, "",
                  std::chrono::seconds(60));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  std::size_t settings = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link would be judged by its own owner and not
    // by its target's.
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << entry.path();
    const std::string name = entry.path().filename().string();
    // keys.ini, the file of the built-in keys, stays its owner's alone.
    if (S_ISREG(st.st_mode) && name != "keys.ini" && (name.ends_with(".ini") || name.ends_with(".INI"))) {
      ++settings;
      // The mask 07777 takes in the set-uid, set-gid and sticky bits, so the mode has to be
      // exactly 0640 with none of them set.
      EXPECT_EQ(st.st_mode & 07777, 0640u) << entry.path();
      EXPECT_EQ(st.st_gid, 65534u) << entry.path();
    }
  }
  // Without this the test would pass on a run that wrote no settings file, as the mode checks
  // above would never be reached.
  EXPECT_GT(settings, 0u);
}

}  // namespace
}  // namespace quorlen
