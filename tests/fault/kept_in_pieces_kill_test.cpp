// The real QorlnSrv killed (SIGKILL) at each step of keeping a request file
// larger than any request encrypted (its card numbers in clear), and started
// again, three rounds: the start finishes what the kill left, so that no card
// number is left in clear anywhere below the root, nothing of the file stays
// in its transaction folder nor half done in the set-aside folder, and the
// kept copy holds what it keeps of the file, whole.
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system_root.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/kept_in_pieces.h"
#include "server/intake/set_aside_folder.h"
#include "tests/support/card_number_scan.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
constexpr int kRounds = 3;
// Every step a kill may come at, in their order.
constexpr const char* kSteps[] = {kKeptTaken, kKeptCopyMade, kKeptCopyWritten, kKeptCopyWhole, kKeptWrittenOver};

// A point of sale gone wrong: sale lines past the largest request file.
std::string OversizeRequest(const std::string& name) {
  const std::string line = "C1," + name + ",1,4111111111111111,3012,10.00,55555,ADDR,123\r\n";
  std::string text;
  text.reserve(kLargestRequestFile + 2 * line.size());
  while (text.size() <= kLargestRequestFile) text += line;
  return text;
}

class KeptInPiecesKillTest : public testing::RealServerTest {
 protected:
  void KillServer() {
    ASSERT_EQ(::kill(server_, SIGKILL), 0);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
  }

  // Dropped as a point of sale does: written under a hidden name and renamed
  // into place. Not one of the test's requests for the scan: once the server
  // took it, no byte of it may stay in clear.
  void Drop(const std::string& name, const std::string& bytes) {
    root_.Write(kMerchant + "." + name, bytes);
    ASSERT_EQ(std::rename(root_.File(kMerchant + "." + name).c_str(), root_.File(kMerchant + name).c_str()), 0);
  }

  // The paths of every file below the root whose name begins so.
  std::vector<std::string> FilesNamed(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root_.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0 || name.rfind("." + prefix, 0) == 0) found.push_back(entry.path().string());
    }
    return found;
  }

  // What a copy kept in pieces holds: each line decrypted.
  static std::string Decrypted(const std::string& path) {
    std::string kept;
    EXPECT_TRUE(ReadWholeFile(path, kept)) << path;
    std::string text;
    for (std::size_t at = 0; at < kept.size();) {
      const std::size_t end = kept.find("\r\n", at);
      if (end == std::string::npos) {
        ADD_FAILURE() << "a line cut short in " << path;
        break;
      }
      std::string piece;
      if (!DecryptRequestContent(kept.substr(at, end + 2 - at), piece)) {
        ADD_FAILURE() << "a piece that does not decrypt in " << path;
        break;
      }
      text += piece;
      at = end + 2;
    }
    return text;
  }
};

TEST_F(KeptInPiecesKillTest, AKillAtEachStepLeavesNothingInClearOnceStartedAgain) {
  StartServer();
  int count = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (const char* step : kSteps) {
      const std::string name = "BIG" + std::to_string(++count);
      SCOPED_TRACE(name + ", killed at " + step);
      const std::string request = OversizeRequest(name);
      testing::AskToStopAt("QorlnSrv", step);
      Drop(name + ".req", request);
      ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("QorlnSrv"); })) << Log();
      KillServer();
      LaunchServer();

      const std::vector<std::string> files = FilesNamed(name + ".");
      ASSERT_EQ(files.size(), 1u) << "the file, its taken or unfinished copy left: " << ::testing::PrintToString(files);
      EXPECT_EQ(fs::path(files[0]).filename().string(), name + ".req");
      EXPECT_NE(files[0].find("/Quorlen/History/Set aside "), std::string::npos) << files[0];
      EXPECT_TRUE(Decrypted(files[0]) == request.substr(0, TKeptInPieces::kLargestKeptBytes)) << "not kept whole";
      EXPECT_NE(Log().find(name + ".req" + kTakenToKeep + " left by the last run"), std::string::npos) << Log();
      testing::ExpectNoCardNumbers(root_.Path(), pointOfSaleRequests_);
    }
  }
}

}  // namespace
}  // namespace quorlen
