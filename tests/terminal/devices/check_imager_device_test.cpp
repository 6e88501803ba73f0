/*
 * Drives TCheckImagerDevice against a simulated imager library that takes its answers from a
 * script file and logs the calls it gets. A test writes the script, makes the calls, and then
 * compares the returned values, the log and the image files left in the folder. The last tests
 * cover a terminal without the library and the setting that holds the image folder.
 */
#include "terminal/devices/check_imager_device.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "terminal/devices/check_image_folder.h"
#include "tests/terminal/devices/device_fixture.h"

namespace quorlen {
namespace {

using testing::DeviceTest;

class CheckImagerDeviceTest : public DeviceTest {
 protected:
  // Counts the files directly in the folder whose extension is exactly ".tif", in lower case. The
  // iterator throws when the folder is missing, so the tests create it first.
  int Images(const std::string& folder) const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.path().extension() == ".tif";
    return count;
  }

  TCheckImagerDevice imager_;
};

TEST_F(CheckImagerDeviceTest, CapabilitiesComeBackAsScripted) {
  // Two result lines for one call are its answers in turn: the first call returns true, the second
  // false. "flags=1 3" sets flags 1 and 3 and leaves 2 clear.
  ScriptImager("name=Orvane Scan 2\ntype=2\nflags=1 3\nresult.CheckImager_GetDeviceCaps=1\n"
               "result.CheckImager_GetDeviceCaps=0\n");
  int type = -1;
  std::string name;
  TDeviceFlags<3> flags;
  EXPECT_TRUE(imager_.CheckImager_GetDeviceCaps(type, name, flags));
  EXPECT_EQ(type, 2);
  EXPECT_EQ(name, "Orvane Scan 2");
  EXPECT_TRUE(flags.Has(1));
  EXPECT_FALSE(flags.Has(2));
  EXPECT_TRUE(flags.Has(3));
  EXPECT_TRUE(CheckImagerConfigured(imager_) == false);  // the second answer is false
  ScriptImager("type=0\n");
  EXPECT_FALSE(CheckImagerConfigured(imager_));  // a type of 0 is no scanner
  // The log also shows the buffer sizes handed to the library: 100 characters for the name and 3
  // flags.
  EXPECT_EQ(ImagerLog()[0], "CheckImager_GetDeviceCaps name[100] flags[3]");
}

// A whole scan: the amount as given, the polls until completion, the MICR
// line as the scanner read it, and the image left in the image folder until
// it is uploaded.
TEST_F(CheckImagerDeviceTest, AScanReadsTheMicrLineAndKeepsTheImageUntilUploaded) {
  ASSERT_TRUE(ForceDirectories(root_.File("Images")));
  // The folder is set and read back in its Windows form, while the images are counted under the
  // test's root, so this also checks that the path is mapped there.
  ASSERT_TRUE(SetCheckImageFolder("C:\\Images"));
  EXPECT_EQ(CheckImageFolder(), "C:\\Images");
  // polls=2 means two answers of "not yet": the third CheckImager_ScanComplete is the one that
  // returns true.
  ScriptImager("polls=2\nmicr=t123456780t 1234567890o 0101\ninfo=front.tif\n");
  // The window handles are logged in decimal: 0x77 is 119, and below 0x78 is 120 and 0x79 is 121.
  EXPECT_TRUE(imager_.CheckImager_Open(0x77));
  // The leading space must reach the library unchanged; the quotes in the log make it visible.
  EXPECT_TRUE(imager_.CheckImager_BeginScanCheck(0, 0, 0, " 12.5"));
  // Starts as true, so that the false after the first poll shows the call wrote it.
  bool read = true;
  EXPECT_FALSE(imager_.CheckImager_ScanComplete(read));
  EXPECT_FALSE(read);
  EXPECT_FALSE(imager_.CheckImager_ScanComplete(read));
  EXPECT_TRUE(imager_.CheckImager_ScanComplete(read));
  EXPECT_TRUE(read);
  std::string info, micr;
  EXPECT_TRUE(imager_.CheckImager_LastScanInfo(info, micr));
  EXPECT_EQ(micr, "t123456780t 1234567890o 0101");
  EXPECT_EQ(info, "front.tif");
  EXPECT_EQ(Images(root_.File("Images")), 1);

  EXPECT_TRUE(imager_.CheckImager_UploadImages(0x78));
  EXPECT_EQ(Images(root_.File("Images")), 0);
  EXPECT_TRUE(imager_.CheckImager_Setup(0x79));
  EXPECT_TRUE(imager_.CheckImager_Reset());
  EXPECT_TRUE(imager_.CheckImager_Close());
  EXPECT_EQ(ImagerLog(), (std::vector<std::string>{
                             "CheckImager_Open applicationWindow=119", "CheckImager_BeginScanCheck 0,0,0 amount=\" 12.5\"",
                             "CheckImager_ScanComplete", "CheckImager_ScanComplete", "CheckImager_ScanComplete",
                             "CheckImager_LastScanInfo info[254] micr[100]", "CheckImager_UploadImages owner=120",
                             "CheckImager_Setup owner=121", "CheckImager_Reset", "CheckImager_Close"}));
}

TEST_F(CheckImagerDeviceTest, FailuresAndTheirMessage) {
  ASSERT_TRUE(ForceDirectories(root_.File("Images")));
  ASSERT_TRUE(SetCheckImageFolder(root_.File("Images")));
  // Completion and reading are separate answers: with check_read=0 the scan completes at the first
  // poll, but read comes back false.
  ScriptImager("check_read=0\nmessage=Document jammed\nresult.CheckImager_UploadImages=0\n");
  ASSERT_TRUE(imager_.CheckImager_BeginScanCheck(0, 0, 0, ""));
  bool read = true;
  EXPECT_TRUE(imager_.CheckImager_ScanComplete(read));
  EXPECT_FALSE(read);
  // Filled beforehand to show that a failed call clears the MICR line rather than leaving an old
  // one to be taken for this check's.
  std::string info = "x", micr = "y";
  EXPECT_FALSE(imager_.CheckImager_LastScanInfo(info, micr));
  EXPECT_EQ(micr, "");
  EXPECT_EQ(imager_.CheckImager_GetResultMessage(), "Document jammed");
  EXPECT_FALSE(imager_.CheckImager_UploadImages(1));
  EXPECT_EQ(Images(root_.File("Images")), 0);
  EXPECT_EQ(ImagerLog().back(), "CheckImager_UploadImages owner=1");
  EXPECT_EQ(CallsOf(ImagerLog(), "CheckImager_GetResultMessage"),
            std::vector<std::string>{"CheckImager_GetResultMessage message[256]"});
}

TEST_F(CheckImagerDeviceTest, WithoutTheLibraryNoScannerIsConfigured) {
  UseNoDevices();
  // Stale values on purpose: without a library the call must still overwrite them with 0 and an
  // empty name.
  int type = 5;
  std::string name = "old";
  TDeviceFlags<3> flags;
  EXPECT_FALSE(imager_.CheckImager_GetDeviceCaps(type, name, flags));
  EXPECT_EQ(type, 0);
  EXPECT_EQ(name, "");
  EXPECT_FALSE(CheckImagerConfigured(imager_));
  bool read = true;
  std::string info, micr;
  EXPECT_FALSE(imager_.CheckImager_Open(1));
  EXPECT_FALSE(imager_.CheckImager_BeginScanCheck(0, 0, 0, "1.00"));
  EXPECT_FALSE(imager_.CheckImager_ScanComplete(read));
  EXPECT_FALSE(read);
  EXPECT_FALSE(imager_.CheckImager_LastScanInfo(info, micr));
  EXPECT_FALSE(imager_.CheckImager_Reset());
  EXPECT_FALSE(imager_.CheckImager_Setup(1));
  EXPECT_FALSE(imager_.CheckImager_UploadImages(1));
  EXPECT_FALSE(imager_.CheckImager_Close());
  // With no library to ask, the text comes from the terminal's own side, and the empty log
  // confirms that the simulated imager was not called.
  EXPECT_EQ(imager_.CheckImager_GetResultMessage(), "No check imager device is configured");
  EXPECT_TRUE(ImagerLog().empty());
}

// Earlier tests set a folder too, so the first expectation also requires that their setting does
// not carry over. The test does not create /srv/checks before setting it.
TEST_F(CheckImagerDeviceTest, TheImageFolderIsEmptyUntilSet) {
  EXPECT_EQ(CheckImageFolder(), "");
  ASSERT_TRUE(SetCheckImageFolder("/srv/checks"));
  EXPECT_EQ(CheckImageFolder(), "/srv/checks");
}

}  // namespace
}  // namespace quorlen
