/*
 * Checks what WriteForceRequest puts in the transaction folder and how DecryptStoredValue treats
 * stored values. The first test sends requests to a peer working on a server folder and compares
 * each decrypted line with the expected one. The second leaves the peer out and replaces the clock
 * and the wait in the services, so that the server's start can succeed or time out on demand. The
 * last encrypts values under the key service's test key and under another key, and looks at which
 * come back.
 */
#include "tools/maintenance/not_captured/not_captured_force.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "common/submission/cc_term_trans.h"
#include "common/system/system_helpers.h"
#include "platform/message_window.h"
#include "tests/common/submission/folder_server_peer.h"
#include "tests/common/submission/submission_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::FolderServerPeer;
using testing::SubmissionTest;

class NotCapturedForceTest : public SubmissionTest {
 protected:
  void SetUp() override {
    SubmissionTest::SetUp();
    StartKeyService();
  }
};

// Polls every 10 ms, for about 10 s at most, and returns the number recorded by then. A request
// that is never taken therefore fails the caller's comparison instead of hanging the test.
std::size_t WaitForRecords(const FolderServerPeer& peer, std::size_t count) {
  for (int i = 0; i < 1000 && peer.Recorded().size() < count; ++i) std::this_thread::sleep_for(10ms);
  return peer.Recorded().size();
}

// The nine fields of the Force as the server's folder receives them.
TEST_F(NotCapturedForceTest, TheForceLineCarriesTheRowsValues) {
  // Amounts go in as cents and expiries as MMYY: "5" becomes 0.05, "-1234" becomes (12.34), and
  // "1209" becomes 0912, year first.
  struct Case {
    const char* name;
    TForceValues values;
    const char* line;
  } cases[] = {
      {"an amount and the expiry's halves swapped",
       {"4111111111111111", "1209", "1234", "AB12", "CLERK 1", "R1"},
       R"x("QV_FORCE","T","12.34","AB12","","4111111111111111","0912","R1","CLERK 1")x"},
      {"a negative amount", {"4111111111111111", "0128", "-1234", "X9", "C", "7"},
       R"x("QV_FORCE","T","(12.34)","X9","","4111111111111111","2801","7","C")x"},
      {"blanks in the account", {"4111 1111 1111 1111", "1209", "5", "A", "C", "8"},
       R"x("QV_FORCE","T","0.05","A","","4111111111111111","0912","8","C")x"},
      {"a receipt holding a double quote", {"5500000000000004", "1209", "100", "A", "C", "R\"2"},
       R"x("QV_FORCE","T","1.00","A","","5500000000000004","0912","R""2","C")x"},
  };
  const std::string folder = Folder("Quorlen/Srv");
  ASSERT_TRUE(ForceDirectories(folder));
  UseServerFolder("C:\\Quorlen\\Srv");
  std::string script;
  // One scripted answer for each case, as each case sends one request.
  for (std::size_t n = 0; n < std::size(cases); ++n) script += "answer\nline \"Y123456\"\n";
  FolderServerPeer peer(folder, script, Folder("peer"));
  ASSERT_TRUE(peer.Running());
  std::size_t taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = WriteForceRequest(c.values, NotCapturedServices());
    EXPECT_EQ(answer.substr(answer.size() - 4), ".ans");
    // The count must be reached before back() is read; otherwise it would give the previous case's
    // request, or read an empty list in the first case.
    ASSERT_EQ(WaitForRecords(peer, ++taken), taken);
    const std::string recorded = peer.Recorded().back();
    EXPECT_EQ(recorded.find(c.values.account), std::string::npos) << "no card number in clear";
    EXPECT_EQ(DecryptedRequest(recorded), c.line);
  }
}

// In local mode the server's window says whether the server runs; one that
// does not is started beside this program and given its 3 s.
TEST_F(NotCapturedForceTest, LocalModeStartsTheServerWhenItsWindowDoesNotAnswer) {
  const std::string stub = WriteServerStub();
  struct Case {
    const char* name;
    bool windowAnswers;  // before the request
    bool comesUp;        // the started server's window answers
  } cases[] = {{"the window answers", true, false},
               {"the started server's window comes up", false, true},
               {"no window comes up", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(Folder("stub-started").c_str());
    // A request left by an earlier case would make the folder look filled, and both checks for an
    // empty folder below would fail.
    std::filesystem::remove_all(Folder("Quorlen/LocalTran"));
    TMessageWindow window;
    if (c.windowAnswers) { ASSERT_TRUE(window.Create(kMonitorWindowClass, [](unsigned) {})); }
    std::vector<std::chrono::milliseconds> waits;
    bool requestBeforeTheWait = false;
    // The start's wait on a clock of the test's own: each wait moves it on.
    auto clock = std::chrono::steady_clock::now();
    TSubmissionServices services = DefaultSubmissionServices();
    // Time passes only through the wait below, so the 3 s for the start run out without being
    // slept.
    services.now = [&] { return clock; };
    services.wait = [&](std::chrono::milliseconds time) {
      waits.push_back(time);
      // The stub is a real process and takes real time, whatever the test's clock says. Up to 5 s
      // are allowed for its file, which is checked at the end of the case.
      for (int i = 0; i < 500 && !FileExists(Folder("stub-started")); ++i) std::this_thread::sleep_for(10ms);
      std::error_code ignored;
      // Stays true once any wait has seen a file. With the error code, a folder that does not
      // exist yet compares as empty instead of throwing.
      requestBeforeTheWait = requestBeforeTheWait ||
                             std::filesystem::directory_iterator(Folder("Quorlen/LocalTran"), ignored) !=
                                 std::filesystem::directory_iterator();
      if (c.comesUp && waits.size() == 1) { ASSERT_TRUE(window.Create(kMonitorWindowClass, [](unsigned) {})); }
      clock += time;
    };
    std::string answer;
    std::string error;
    try {
      answer = WriteForceRequest({"4111111111111111", "1209", "100", "A", "C", "1"}, NotCapturedServices(services));
    } catch (const EQuorlenError& raised) {
      error = raised.what();
    }
    if (c.windowAnswers || c.comesUp) {
      EXPECT_TRUE(error.empty()) << error;
      // The request shares the answer's name up to the extension, and no peer runs here to take it
      // away.
      EXPECT_TRUE(FileExists(answer.substr(0, answer.size() - 3) + "req"));
    } else {
      // Nothing is written for a server that never came up: no file waits for a later one.
      EXPECT_EQ(error.rfind(kServerNotRunningClerkText, 0), 0u) << error;
      std::error_code ignored;
      EXPECT_TRUE(std::filesystem::directory_iterator(Folder("Quorlen/LocalTran"), ignored) ==
                  std::filesystem::directory_iterator());
    }
    if (c.windowAnswers) {
      EXPECT_TRUE(waits.empty());
      EXPECT_FALSE(FileExists(Folder("stub-started")));
    } else {
      EXPECT_FALSE(waits.empty());
      EXPECT_EQ(root_.Read("stub-started"), stub + "|0\n");
      EXPECT_FALSE(requestBeforeTheWait) << "the request is written after the start";
    }
  }
  ::unlink(stub.c_str());
}

TEST_F(NotCapturedForceTest, AStoredValueThatDoesNotDecryptRaises) {
  const std::string stored = TQVEncrypt(testing::kTestCardDataKey).EncryptString("4111111111111111");
  EXPECT_EQ(DecryptStoredValue(stored), "4111111111111111");
  EXPECT_THROW(DecryptStoredValue("not a stored value"), EQuorlenError);
  // Under another key a value's padding is refused but by chance (about one
  // value in 256, its initial block being random): never is the card number
  // given back, and a run of values is refused.
  int refused = 0;
  // Each pass encrypts anew, so each has its own chance of about 1 in 256 of being accepted.
  // Demanding a refusal every time would fail about one run in 16; all 16 being accepted is
  // practically impossible, so one refusal is enough.
  for (int i = 0; i < 16; ++i) {
    const std::string other = TQVEncrypt("another key").EncryptString("4111111111111111");
    try {
      EXPECT_NE(DecryptStoredValue(other), "4111111111111111");
    } catch (const EQuorlenError&) {
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace quorlen
