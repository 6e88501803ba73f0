// What the server leaves in and takes from the transaction folders at start
// and stop: files of a crashed run, the settings copies and the stop flags.
#include "platform/system_root.h"
#include "server/shell/folder_settings_copies.h"
#include "server/shell/stale_request_files.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

using testing::FixClock;
using testing::TempRootTest;
using testing::TraceCapture;

using FolderFilesTest = TempRootTest;

TEST_F(FolderFilesTest, FilesOfACrashedRunAreMovedIntoADatedHistoryFolder) {
  FixClock(2026, 12, 13, 9, 8, 7);
  TraceCapture trace;
  const std::vector<std::string> stale = {"a.req", "a.hld", "a.ANS", "b.inp", "b.pro", "b.out", "q.QVXMLREQ",
                                          "q.qvxmlhld", "q.qvxmlans", "x.QVR", "x.qva", "x.QVHLD"};
  for (const std::string& name : stale) root_.Write("Tran/M1/" + name, name);
  root_.Write("Tran/M1/DezOri.INI", "keep");
  root_.Write("Tran/M1/notes.txt", "keep");
  root_.Write("Tran/M1/a.req.bak", "keep");
  root_.Write("Tran/M2/a.req", "second folder");

  const int moved = MoveStaleRequestFiles({"C:\\Tran\\M1", "C:\\Tran\\M2", "C:\\Tran\\Missing", ""},
                                          "C:\\Quorlen\\History");
  EXPECT_EQ(moved, 13);
  const std::string dated = "Quorlen/History/Left at start-up 2026-12-13 09-08-07/";
  for (const std::string& name : stale) {
    EXPECT_FALSE(FileExists(root_.File("Tran/M1/" + name))) << name;
    EXPECT_EQ(root_.Read(dated + name), name);
  }
  // The same name from two folders: neither is lost.
  EXPECT_EQ(root_.Read(dated + "a (2).req"), "second folder");
  for (const char* kept : {"DezOri.INI", "notes.txt", "a.req.bak"}) {
    EXPECT_TRUE(FileExists(root_.File(std::string("Tran/M1/") + kept))) << kept;
  }
  EXPECT_TRUE(trace.Contains("Request file left from the last run moved: "));
  EXPECT_TRUE(trace.Contains("x.QVHLD"));
}

TEST_F(FolderFilesTest, NothingLeftMeansNoHistoryFolder) {
  ForceDirectories(root_.File("Tran/M1"));
  EXPECT_EQ(MoveStaleRequestFiles({"C:\\Tran\\M1"}, "C:\\Quorlen\\History"), 0);
  EXPECT_FALSE(DirectoryExists(root_.File("Quorlen/History")));
}

TEST_F(FolderFilesTest, SettingsCopiesFollowTheirSources) {
  root_.Write("TWL/DezOri.INI", "[MERCHANT DETAILS]\r\n");
  ForceDirectories(root_.File("Quorlen"));
  ForceDirectories(root_.File("Tran/M1"));
  root_.Write("Tran/M1/Concord.ini", "stale copy");
  CopySettingsToFolders({"C:\\Tran\\M1", "C:\\Tran\\Missing"});
  EXPECT_EQ(root_.Read("Tran/M1/DezOri.INI"), "[MERCHANT DETAILS]\r\n");
  // No source: the old copy goes.
  EXPECT_FALSE(FileExists(root_.File("Tran/M1/Concord.ini")));
  EXPECT_FALSE(DirectoryExists(root_.File("Tran/Missing")));

  DeleteSettingsCopies({"C:\\Tran\\M1"});
  EXPECT_FALSE(FileExists(root_.File("Tran/M1/DezOri.INI")));
}

TEST_F(FolderFilesTest, AFolderThatHoldsASettingsFileKeepsIt) {
  root_.Write("TWL/DezOri.INI", "merchants");
  root_.Write("Quorlen/Concord.ini", "stores");
  const std::vector<std::string> folders = {"C:\\TWL", "C:\\Quorlen"};
  CopySettingsToFolders(folders);
  EXPECT_EQ(root_.Read("TWL/DezOri.INI"), "merchants");
  EXPECT_EQ(root_.Read("Quorlen/Concord.ini"), "stores");
  EXPECT_EQ(root_.Read("Quorlen/DezOri.INI"), "merchants");

  DeleteSettingsCopies(folders);
  EXPECT_EQ(root_.Read("TWL/DezOri.INI"), "merchants");
  EXPECT_EQ(root_.Read("Quorlen/Concord.ini"), "stores");
  EXPECT_FALSE(FileExists(root_.File("Quorlen/DezOri.INI")));
  EXPECT_FALSE(FileExists(root_.File("TWL/Concord.ini")));
}

TEST_F(FolderFilesTest, EachStopAddsAFlagLineAndTheStartDeletesTheFile) {
  ForceDirectories(root_.File("Tran/M1"));
  ForceDirectories(root_.File("Tran/M2"));
  WritePCChargeStopFlags({"C:\\Tran\\M1", "C:\\Tran\\M2"});
  WritePCChargeStopFlags({"C:\\Tran\\M1", "C:\\Tran\\M2"});
  EXPECT_EQ(root_.Read("Tran/M1/sys.pcc"), "0\r\n0\r\n");
  DeletePCChargeFlags({"C:\\Tran\\M1", "C:\\Tran\\M2"});
  EXPECT_FALSE(FileExists(root_.File("Tran/M1/sys.pcc")));
  EXPECT_FALSE(FileExists(root_.File("Tran/M2/sys.pcc")));
}

}  // namespace
}  // namespace quorlen
