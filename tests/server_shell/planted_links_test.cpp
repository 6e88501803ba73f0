// Whoever may write a transaction folder, the printer folder or the root's
// shared folders can put a link under any name the programs write there. For
// every file the server writes into such a folder: a link at its name, and at
// every temporary name a writer could once have chosen, leads nowhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/store/data_packet.h"
#include "platform/ini_file.h"
#include "platform/printer.h"
#include "platform/system_root.h"
#include "server/intake/folder_file_io.h"
#include "server/setup/folder_settings_copies.h"
#include "server/log/server_log_file.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// Gives the test a temporary root of its own, so the links, their targets and the files written
// all lie under one throwaway folder.
class PlantedLinksTest : public testing::TempRootTest {
 protected:
  std::string Folder() const { return root_.File("Quorlen/Transactions/Merchant1"); }
};

// Runs a table of writers, each against its own target. Links to the target are planted, the
// writer runs in this process, and then the target's bytes and mode must be as they were. What the
// writer returns is not judged: it may replace the link or refuse to write.
TEST_F(PlantedLinksTest, NoFileTheServerWritesFollowsALinkPlantedAtItsNameOrItsTemporaryNames) {
  // symlink() makes no parent folders, so these must stand before any link is planted.
  ASSERT_TRUE(ForceDirectories(Folder()));
  ASSERT_TRUE(ForceDirectories(root_.File("Printers/PDF")));
  ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/Logs")));
  root_.Write("TWL/DezOri.INI", "[Merchant]\r\n");
  struct Row {
    const char* what;
    std::string file;                 // the name written
    std::function<void()> write;      // the program's own writer of it
  };
  // The writers below hold this by reference and run only in the loop, so it must outlive the
  // table.
  const std::string folder = Folder();
  const std::vector<Row> rows = {
      {"merchant settings copy", folder + "/DezOri.INI", [&] { CopySettingsToFolders({folder}); }},
      {"stop flag at shutdown", folder + "/sys.pcc", [&] { WritePCChargeStopFlags({folder}); }},
      {"answer data packet", folder + "/Q1.QVXMLANS",
       [&] {
         (void)PlaceDataPacket(folder + "/", "Q1", "QVXMLANS", DetailPacketFields(), [](TDataPacketWriter&) {});
       }},
      {"answer data packet's temporary", folder + "/Q2.qvh",
       [&] {
         (void)PlaceDataPacket(folder + "/", "Q2", "QVXMLANS", DetailPacketFields(), [](TDataPacketWriter&) {});
       }},
      {"request error file", folder + "/R1.err",
       [&] {
         // A refusal by exception is as good an outcome as a write beside the link; uncaught, it
         // would end the test before the target is looked at.
         try {
           AppendFolderLine(folder + "/R1.err", "line");
         } catch (const std::exception&) {
         }
       }},
      {"settings file", root_.File("TWL/Concord.ini"),
       [&] {
         TMemIniFile ini(root_.File("TWL/Concord.ini"));
         ini.WriteString("SETUP", "STOREID", "1");
         (void)ini.UpdateFile();
       }},
      {"server log", root_.File("Quorlen/Logs/server.log"),
       [&] { (void)AppendLogFileLine(root_.File("Quorlen/Logs/server.log"), "line"); }},
      {"folder printer's job", root_.File("Printers/PDF/0001.prn"),
       [&] {
         std::string error;
         (void)TFolderPrinterBackend(root_.File("Printers")).Submit("PDF", "t", "job", error);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The row's index names its target (the first is outside/0), so a change made by one writer
    // can't be blamed on another.
    const std::string target = root_.File(std::string("outside/") + std::to_string(&row - rows.data()));
    // Write takes a path relative to the root: with a root of /tmp/r, cutting 7 characters off
    // /tmp/r/outside/3 leaves outside/3.
    root_.Write(target.substr(root_.Path().size() + 1), "untouched");
    // Set explicitly, whatever the umask, so that a writer changing only permissions through a
    // link is caught too.
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    std::vector<std::string> planted = {row.file, row.file + ".tmp"};
    for (int n = 0; n < 4; ++n) {
      // With the row's name and its plain .tmp this makes six links. The process id is the test's
      // own, since the writers run in it.
      planted.push_back(row.file + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(n));
    }
    for (const std::string& at : planted) ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
    row.write();
    EXPECT_EQ(root_.Read(target.substr(root_.Path().size() + 1)), "untouched");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    // Removes the links themselves, never the target, and whatever a writer put in their place.
    // The result is ignored because a writer may already have removed some.
    for (const std::string& at : planted) ::unlink(at.c_str());
  }
}

}  // namespace
}  // namespace quorlen
