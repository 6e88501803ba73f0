// A terminal on another machine sends a sale, a gift balance inquiry and an
// e-check verification through its writers into the merchant folder of the
// real server in training mode; each is answered and the answer is read by
// the terminal's waiter.
#include <filesystem>
#include <functional>
#include <optional>

#include "common/crypto/encryption_key.h"
#include "common/submission/answer_wait.h"
#include "common/submission/cc_term_trans.h"
#include "platform/system_root.h"
#include "tests/support/key_service_process.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

class RequestWritersEndToEndTest : public testing::RealServerTest {};

TEST_F(RequestWritersEndToEndTest, EachKindOfRequestIsAnsweredByTheServer) {
  // Stored before the server starts, under the server's own root; the requests below can only be
  // answered if both sides use the same key.
  ASSERT_TRUE(testing::HoldKey("end to end card key"));
  StartServer();
  // Worked out while the server's root is in force. After the terminal gets a root of its own, the
  // same installation path would map to a different folder.
  const std::string merchantFolder = MapPath(installation_.merchantFolder);
  std::optional<testing::TempRoot> terminal(std::in_place);
  terminal->Write("Quorlen/Quorlen.ini",
                  "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=" + merchantFolder + "\r\n");
  // The process now acts as the terminal, so a key fetched earlier must not decide what its
  // writers use.
  RearmKeyFetch();

  struct Case {
    const char* name;
    std::function<bool(TCCTermTrans&, std::string&)> write;
    int kind;
    const char* message;
  } cases[] = {
      {"QV_SALE",
       [](TCCTermTrans& t, std::string& a) {
         return t.WriteSale("", "10.00", "4111 1111 1111 1111", "3012", "55555", "ADDR", "123", "CLERK1", "77", a);
       },
       0, "TRNING"},
      {"GCBALANCE",
       [](TCCTermTrans& t, std::string& a) {
         return t.WriteGiftBalance("6000000000000004", "M", "", "CLERK1", "QUORLEN", a);
       },
       0, "Approved"},
      {"ECHECK_VERIFY",
       [](TCCTermTrans& t, std::string& a) {
         return t.WriteECheckVerify("P", "D", "D1234567", "CA", "K", "123456780", "0012345678", "1001",
                                    "T123456780T 0012345678O 1001", "20.00", "20.00", "CLERK1", "", a);
       },
       2, "TRNING"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCCTermTrans writer;
    std::string answer;
    ASSERT_TRUE(c.write(writer, answer));
    // Shows that the terminal took its folder from the ini just written and not from its own root.
    EXPECT_EQ(std::filesystem::path(answer).parent_path(), merchantFolder);
    TSubmissionServices services = DefaultSubmissionServices();
    // A short poll keeps the test from waiting long after each answer is there.
    services.queryPoll = 50ms;
    TAnswerWait wait(answer, c.kind, 30, services);
    // The answer has to be in before HandOver can be asked for its outcome, so a failed wait stops
    // the test here.
    ASSERT_TRUE(WaitWithoutDialog(wait));
    bool approved = false;
    std::string message, avs, cv;
    std::vector<std::string> lines;
    ASSERT_TRUE(wait.HandOver(true, approved, message, avs, cv, lines));
    EXPECT_TRUE(approved) << message;
    EXPECT_EQ(message, c.message);
  }
  // Ends the terminal's root before the fixture's TearDown deals with the server and its
  // installation.
  terminal.reset();
}

}  // namespace
}  // namespace quorlen
