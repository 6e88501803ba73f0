/*
 * Checks how a request gets its file name, holds its text and peer, and answers once, then how the
 * IP queue hands requests from connection threads to the one that takes them. A fake connection
 * stands in for the socket and records what SendReply writes, so the tests can compare bytes and
 * count writes. The queue tests use real threads and join them before popping, which makes their
 * counts exact.
 */
#include "server/intake/request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/intake/ip_request_queue.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

class FakeConnection : public TRequestConnection {
 public:
  bool connected = true;
  // Makes Write throw before it records anything, as a peer lost in the middle of a reply would.
  bool failWrite = false;
  std::vector<std::string> writes;
  bool Connected() const override { return connected; }
  void Write(const std::string& bytes) override {
    if (failWrite) throw std::runtime_error("connection reset");
    writes.push_back(bytes);
  }
};

// Keeps the dot, so "a.req" gives ".req"; a name without a dot makes substr throw.
std::string Extension(const std::string& name) { return name.substr(name.rfind('.')); }

// The code must be two characters long: it replaces two blanks at offset 60, and another length
// would change the record's 256 bytes.
std::string FixedRecord(const std::string& code) {
  std::string record(256, ' ');
  record.replace(60, 2, code);
  return record;
}

TEST_F(TempRootTest, TempFileNameChoosesTheFormatFromTheText) {
  // Fits two formats at once: the XML opening is 36 characters, so offset 60 falls in the padding
  // and can carry a number without damaging the tags.
  std::string xml256 = "<?xml version=\"1.0\"?><QVTRANSACTION>";
  xml256.resize(256, ' ');
  xml256.replace(60, 2, "12");
  struct Case {
    std::string text;
    const char* extension;
  } cases[] = {
      {FixedRecord(" 1"), ".INP"},
      {FixedRecord("01"), ".INP"},
      {FixedRecord("-1"), ".INP"},
      {FixedRecord("AB"), ".REQ"},
      {FixedRecord("  "), ".REQ"},
      {FixedRecord("01") + "x", ".REQ"},
      {xml256, ".INP"},  // the length test comes first
      {"<?xml version=\"1.0\"?><QVTRANSACTION/>", ".QVR"},
      {"<?XmL VeRsIoN=\"1.0\"?>", ".QVR"},
      {"<qvtransaction><AMOUNT>1</AMOUNT>", ".QVR"},
      {" <?xml version=\"1.0\"?>", ".REQ"},
      {"\r\n<?xml version=\"1.0\"?>", ".REQ"},
      {"<QVTRANSACTION id=\"1\">", ".REQ"},
      {"C1,clerk,12-4567,4111111111111111,1205,10.00", ".REQ"},
      {"", ".REQ"},
  };
  // The name is compared by its extension and one fixed part only, so the rest of it may vary.
  for (const Case& c : cases) {
    const std::string name = TRequest::TempFileNameFor(c.text);
    EXPECT_EQ(Extension(name), c.extension) << c.text;
    EXPECT_NE(name.find("qviptemp."), std::string::npos);
  }
}

// The peer here is connected and would accept a write, so the empty list shows that the request's
// kind alone keeps the reply from it.
TEST_F(TempRootTest, FileRequestDropsTextAddressAndPeerAndSendsNothing) {
  auto connection = std::make_shared<FakeConnection>();
  TRequest request(TRequest::kFileRequest, "/x/a.req", "10.0.0.1", "C1,text", connection);
  EXPECT_EQ(request.GetFileName(), "/x/a.req");
  EXPECT_EQ(request.GetRequestText(), "");
  EXPECT_EQ(request.GetClientAddress(), "");
  EXPECT_FALSE(request.IsDone());
  EXPECT_TRUE(request.SendReply("\"Y123456\"\r\n\r\n"));
  EXPECT_TRUE(request.IsDone());
  EXPECT_TRUE(connection->writes.empty());
}

TEST_F(TempRootTest, IPRequestKeepsItsTextAndTakesTheMadeUpName) {
  testing::FixClock(2026, 12, 13, 14, 5, 9);
  TRequest request(TRequest::kIPRequest, "ignored", "127.0.0.1", "C1,a,b", nullptr);
  EXPECT_EQ(request.GetRequestText(), "C1,a,b");
  EXPECT_EQ(request.GetClientAddress(), "127.0.0.1");
  EXPECT_EQ(Extension(request.GetFileName()), ".REQ");
  EXPECT_EQ(request.GetCreated().second, 9);
}

TEST_F(TempRootTest, SendReplyWritesAnswerAndEotInOneWrite) {
  auto connection = std::make_shared<FakeConnection>();
  TRequest request(TRequest::kIPRequest, "", "127.0.0.1", "C1", connection);
  EXPECT_TRUE(request.SendReply("\"Y1\"\r\n\r\n"));
  ASSERT_EQ(connection->writes.size(), 1u);
  EXPECT_EQ(connection->writes[0], std::string("\"Y1\"\r\n\r\n\x04"));
  EXPECT_TRUE(request.IsDone());
}

// A peer known to be gone, or released, counts as success with nothing written; only a write that
// throws gives false. The request is done even then, so nobody waits on it for ever.
TEST_F(TempRootTest, SendReplyToAGonePeerSendsNothingAndIsStillDone) {
  auto disconnected = std::make_shared<FakeConnection>();
  disconnected->connected = false;
  TRequest gone(TRequest::kIPRequest, "", "127.0.0.1", "C1", disconnected);
  EXPECT_TRUE(gone.SendReply("x"));
  EXPECT_TRUE(gone.IsDone());
  EXPECT_TRUE(disconnected->writes.empty());

  auto failing = std::make_shared<FakeConnection>();
  failing->failWrite = true;
  TRequest broken(TRequest::kIPRequest, "", "127.0.0.1", "C1", failing);
  EXPECT_FALSE(broken.SendReply("x"));
  EXPECT_TRUE(broken.IsDone());

  auto released = std::make_shared<FakeConnection>();
  TRequest abandoned(TRequest::kIPRequest, "", "127.0.0.1", "C1", released);
  abandoned.ReleasePeer();
  EXPECT_TRUE(abandoned.SendReply("x"));
  EXPECT_TRUE(released->writes.empty());
}

// The connection thread may give up and let go of its request while the main
// thread still holds it: the main thread's reference keeps it valid.
TEST_F(TempRootTest, RequestOutlivesAConnectionThreadThatGaveUp) {
  TIPRequestQueue queue;
  std::thread listener([&queue] {
    auto connection = std::make_shared<FakeConnection>();
    auto request = std::make_shared<TRequest>(TRequest::kIPRequest, "", "127.0.0.1", "C1", connection);
    queue.Add(request);
    request->ReleasePeer();  // stopped waiting
  });
  // Once joined, the thread's own references are gone, so the use count of 1 below also shows that
  // Pop leaves none behind in the queue.
  listener.join();
  TRequestPtr taken;
  ASSERT_TRUE(queue.Pop(taken));
  EXPECT_EQ(taken.use_count(), 1);
  EXPECT_EQ(taken->GetRequestText(), "C1");
  EXPECT_TRUE(taken->SendReply("answer"));
  EXPECT_TRUE(taken->IsDone());
}

TEST_F(TempRootTest, IPQueueIsFirstInFirstOutAcrossThreads) {
  TIPRequestQueue queue;
  TRequestPtr none;
  EXPECT_FALSE(queue.Pop(none));
  EXPECT_EQ(none, nullptr);

  constexpr int kThreads = 8, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&queue, t] {
      for (int i = 0; i < kEach; ++i) {
        // The text carries thread and position, such as "3,17", for the check after the join.
        queue.Add(std::make_shared<TRequest>(TRequest::kIPRequest, "", "127.0.0.1",
                                             std::to_string(t) + "," + std::to_string(i), nullptr));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(queue.Count(), static_cast<std::size_t>(kThreads * kEach));
  // Starts at -1 so that each thread's first request, 0, is the expected next one. After 4 only 5
  // passes: a lost, repeated or swapped request fails. Order between different threads is left
  // open.
  std::vector<int> lastOf(kThreads, -1);
  TRequestPtr request;
  while (queue.Pop(request)) {
    const std::string text = request->GetRequestText();
    const int t = std::stoi(text.substr(0, text.find(',')));
    const int i = std::stoi(text.substr(text.find(',') + 1));
    EXPECT_EQ(i, lastOf[t] + 1);  // each thread's requests keep their order
    lastOf[t] = i;
  }
  EXPECT_EQ(queue.Count(), 0u);
}

}  // namespace
}  // namespace quorlen
