// The frame after a request is that request's answer, over the modem and over
// IP: an answer byte for byte like the last one is taken as the request's own;
// an answer left waiting on the held line before a request is read, logged
// and set aside; a host that answers after the receive time-out meets no later
// request, which goes over a new call or connection; and only a frame whose
// echoed fields name another request (the caller's test) is passed over.
// Nothing is ever sent twice.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/linkservers/link/ip_link_fixture.h"

namespace quorlen {
namespace {

// A frame window of 0.3 s: the modem's answer may take ten of them.
constexpr const char* kShortReceiveWindows = "carrier=10000,enq=5000,frame=300,deadline=5000,overhead=15000,drop=5000";

template <typename Link>
class RepeatedAnswerTest : public Link {
 protected:
  static constexpr bool kIp = std::is_same_v<Link, testing::IpLinkTest>;

  void Serve(const std::string& options) {
    if constexpr (kIp) {
      this->StartIpHost(options);
    } else {
      this->StartHost(options);
    }
  }
  std::vector<std::string> Sent() const {
    if constexpr (kIp) {
      return this->IpMessages();
    } else {
      return this->Messages();
    }
  }
  std::size_t Recorded(const std::string& kind) const {
    if constexpr (kIp) {
      return this->host_->Details(kind).size();
    } else {
      return this->Count(kind);
    }
  }
  // Calls dialled, or connections made.
  std::size_t Lines() const { return Recorded(kIp ? "connect" : "dial"); }
  // Waits until the host has recorded `n` events of `kind` (bounded from above only).
  bool RecordedWhenAt(const std::string& kind, std::size_t n) const {
    const auto end = MonotonicNow() + std::chrono::seconds(10);
    while (Recorded(kind) < n) {
      if (MonotonicNow() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // The host's answers to the requests in their order.
  static std::string Queue(const std::vector<std::string>& answers) {
    std::string queue;
    for (const std::string& answer : answers) queue += (queue.empty() ? "\"" : ", \"") + answer + "\"";
    return "\"queue\": [" + queue + "]";
  }
  // The caller's tests: a frame that begins with "OTHER" answers another
  // request; a frame that does not begin with "MINE" does.
  static bool NamesOther(std::string_view frame, std::string_view) { return frame.starts_with("OTHER"); }
  static bool NotMine(std::string_view frame, std::string_view) { return !frame.starts_with("MINE"); }
  // A frame like the answer the exchange before took on this line.
  static bool LikeThePrevious(std::string_view frame, std::string_view previous) { return frame == previous; }
};

using Links = ::testing::Types<testing::HostLinkTest, testing::IpLinkTest>;
TYPED_TEST_SUITE(RepeatedAnswerTest, Links);

// Two declines alike: the host gives the second request the same bytes.
TYPED_TEST(RepeatedAnswerTest, AnAnswerLikeTheLastIsTheRequestsOwn) {
  this->Serve("{" + this->Queue({"DECLINED 051"}) + "}");
  const std::vector<std::string> requests = {this->Request("000100"), this->Request("000200")};
  for (const std::string& request : requests) {
    const auto result = this->Exchange(request, &TestFixture::NamesOther);
    EXPECT_EQ(result.Code, 0);
    EXPECT_EQ(result.Response, std::string("DECLINED 051") + testing::kEtx);
  }
  EXPECT_EQ(this->Sent(), requests);
  EXPECT_EQ(this->Lines(), 1u);
  EXPECT_FALSE(testing::Holds(this->TrafficLog(), "PASSED OVER"));
}

TYPED_TEST(RepeatedAnswerTest, AnAnswerWaitingOnTheHeldLineIsSetAsideAndTheNextRequestTakesItsOwn) {
  this->Serve("{" + this->Queue({"AP FIRST 000001", "AP SECOND 000002"}) + ", \"stale\": 0.1}");
  EXPECT_EQ(this->Exchange(this->Request("000100")).Response, std::string("AP FIRST 000001") + testing::kEtx);
  ASSERT_TRUE(this->RecordedWhenAt("stale", 1));
  // The copy's way through the modem or the socket.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto second = this->Exchange(this->Request("000200"));
  EXPECT_EQ(second.Code, 0);
  EXPECT_EQ(second.Response, std::string("AP SECOND 000002") + testing::kEtx);
  EXPECT_EQ(this->Sent(), (std::vector<std::string>{this->Request("000100"), this->Request("000200")}));
  EXPECT_TRUE(this->LogHolds("NO REQUEST'S ANSWER, SET ASIDE"));
  // The modem's call is held; a connection that brought what nobody asked for is given up.
  EXPECT_EQ(this->Lines(), TestFixture::kIp ? 2u : 1u);
}

TYPED_TEST(RepeatedAnswerTest, AnAnswerAfterTheReceiveTimeOutMeetsNoLaterRequest) {
  ::setenv(kLinkWindowsVariable, kShortReceiveWindows, 1);
  // The IP line's receive time-out is 3 s, the modem's ten frame windows.
  this->Serve("{" + this->Queue({"AP LATE 000001", "AP OWN 000002"}) + ", \"slow\": 4.5, \"slow_first\": 1}");
  const auto first = this->Exchange(this->Request("000100"));
  EXPECT_EQ(first.Code, -1020);
  EXPECT_TRUE(first.Sent);
  // The late answer goes into the connection given up; the call is hung up
  // before it comes.
  if constexpr (TestFixture::kIp) {
    ASSERT_TRUE(this->RecordedWhenAt("reply", 1));
  } else {
    ASSERT_TRUE(this->RecordedWhenAt("hangup", 1));
  }
  const auto second = this->Exchange(this->Request("000200"));
  EXPECT_EQ(second.Code, 0);
  EXPECT_EQ(second.Response, std::string("AP OWN 000002") + testing::kEtx);
  EXPECT_EQ(this->Sent(), (std::vector<std::string>{this->Request("000100"), this->Request("000200")}));
  EXPECT_EQ(this->Lines(), 2u);
}

TYPED_TEST(RepeatedAnswerTest, OnlyAFrameNamingAnotherRequestIsPassedOver) {
  ::setenv(kLinkWindowsVariable, kShortReceiveWindows, 1);
  this->Serve("{" + this->Queue({"OTHER 000001", "AP OWN 000002", "OTHER 000003"}) + ", \"repeat_first\": true}");
  // Without the caller's test the first frame is the answer, whatever it says.
  EXPECT_EQ(this->Exchange(this->Request("000100")).Response, std::string("OTHER 000001") + testing::kEtx);
  // The repeat names another request; the request's own answer follows it.
  const auto own = this->Exchange(this->Request("000200"), &TestFixture::NamesOther);
  EXPECT_EQ(own.Code, 0);
  EXPECT_EQ(own.Response, std::string("AP OWN 000002") + testing::kEtx);
  EXPECT_TRUE(this->LogHolds("ANOTHER REQUEST'S ANSWER, PASSED OVER"));
  // Nothing but other requests' answers (the repeat and the next): no
  // answer, and the line is dropped.
  const std::size_t lines = this->Lines();
  const auto none = this->Exchange(this->Request("000300"), &TestFixture::NotMine);
  EXPECT_EQ(none.Code, -1020);
  EXPECT_TRUE(none.Sent);
  EXPECT_EQ(none.Response, "");
  EXPECT_EQ(this->Exchange(this->Request("000400")).Code, 0);
  EXPECT_EQ(this->Lines(), lines + 1);
  EXPECT_EQ(this->Sent(), (std::vector<std::string>{this->Request("000100"), this->Request("000200"),
                                                    this->Request("000300"), this->Request("000400")}));
}

// A frame no request took is reported once, through the exchange under way,
// beside the request before it on the line: one that waited on the held line
// before a request, and one passed over as another request's answer. A
// request's own answer is never reported.
TYPED_TEST(RepeatedAnswerTest, EachFrameNoRequestTookIsReportedOnceBesideTheRequestBefore) {
  using Reports = std::vector<std::pair<std::string, std::string>>;
  this->Serve("{" + this->Queue({"AP FIRST 000001", "AP SECOND 000002"}) + ", \"stale\": 0.1}");
  ASSERT_EQ(this->Exchange(this->Request("000100")).Code, 0);
  EXPECT_EQ(this->Unclaimed(), Reports{});
  ASSERT_TRUE(this->RecordedWhenAt("stale", 1));
  // The copy's way through the modem or the socket.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(this->Exchange(this->Request("000200")).Response, std::string("AP SECOND 000002") + testing::kEtx);
  EXPECT_EQ(this->Unclaimed(), (Reports{{"AP FIRST 000001", "000100"}}));
}

TYPED_TEST(RepeatedAnswerTest, AFramePassedOverIsReportedOnceBesideTheRequestBefore) {
  using Reports = std::vector<std::pair<std::string, std::string>>;
  this->Serve("{" + this->Queue({"OTHER 000001", "AP OWN 000002"}) + ", \"repeat_first\": true}");
  ASSERT_EQ(this->Exchange(this->Request("000100")).Code, 0);
  const auto own = this->Exchange(this->Request("000200"), &TestFixture::NamesOther);
  EXPECT_EQ(own.Response, std::string("AP OWN 000002") + testing::kEtx);
  EXPECT_EQ(this->Unclaimed(), (Reports{{"OTHER 000001", "000100"}}));
}

// The caller's test is given the answer the exchange before took on the same
// line: the repeat of it is passed over, the request's own answer taken. A
// new line carries no earlier answer.
TYPED_TEST(RepeatedAnswerTest, TheTestIsGivenTheAnswerTheExchangeBeforeTookOnTheLine) {
  ::setenv(kLinkWindowsVariable, kShortReceiveWindows, 1);
  this->Serve("{" + this->Queue({"AP FIRST 000001", "AP SECOND 000002"}) + ", \"repeat_first\": true}");
  const auto first = this->Exchange(this->Request("000100"), &TestFixture::LikeThePrevious);
  EXPECT_EQ(first.Response, std::string("AP FIRST 000001") + testing::kEtx);
  const auto second = this->Exchange(this->Request("000200"), &TestFixture::LikeThePrevious);
  EXPECT_EQ(second.Code, 0);
  EXPECT_EQ(second.Response, std::string("AP SECOND 000002") + testing::kEtx);
  EXPECT_EQ(this->Recorded("repeat"), 1u);
  EXPECT_EQ(this->Lines(), 1u);
}

// A request whose answer echoes nothing that can tell goes only on a line
// opened for it: the held line is dropped first, so the host has no earlier
// answer to send again on it, and the request takes its own.
TYPED_TEST(RepeatedAnswerTest, ARequestAskingForAFreshLineGoesOnANewCallOrConnection) {
  this->Serve("{" + this->Queue({"AP FIRST 000001", "AP SECOND 000002"}) + ", \"repeat_first\": true}");
  ASSERT_EQ(this->Exchange(this->Request("000100")).Code, 0);
  const auto own = this->Exchange(this->Request("000200"), {}, TExchange::TFreshLine::Always);
  EXPECT_EQ(own.Code, 0);
  EXPECT_EQ(own.Response, std::string("AP SECOND 000002") + testing::kEtx);
  EXPECT_EQ(this->Recorded("repeat"), 0u);
  EXPECT_EQ(this->Lines(), 2u);
  EXPECT_TRUE(this->LogHolds("HELD LINE DROPPED"));
  EXPECT_EQ(this->Sent(), (std::vector<std::string>{this->Request("000100"), this->Request("000200")}));
}

// Where a copy of the answer the exchange before took would pass the
// request's test as its own, the request goes on a new call or connection;
// where the test tells the copy, the held line serves and the copy is passed over.
TYPED_TEST(RepeatedAnswerTest, ARequestACopyWouldPassForGoesOnANewLineAndOneThatTellsItStays) {
  this->Serve("{" + this->Queue({"AP FIRST 000001", "AP SECOND 000002", "AP THIRD 000003"}) +
              ", \"repeat_first\": true}");
  ASSERT_EQ(this->Exchange(this->Request("000100")).Code, 0);
  const auto fresh =
      this->Exchange(this->Request("000200"), &TestFixture::NamesOther, TExchange::TFreshLine::WhereACopyWouldPass);
  EXPECT_EQ(fresh.Response, std::string("AP SECOND 000002") + testing::kEtx);
  EXPECT_EQ(this->Lines(), 2u);
  EXPECT_EQ(this->Recorded("repeat"), 0u);
  const auto held = this->Exchange(this->Request("000300"), &TestFixture::LikeThePrevious,
                                   TExchange::TFreshLine::WhereACopyWouldPass);
  EXPECT_EQ(held.Response, std::string("AP THIRD 000003") + testing::kEtx);
  EXPECT_EQ(this->Lines(), 2u);
  EXPECT_EQ(this->Recorded("repeat"), 1u);
}

}  // namespace
}  // namespace quorlen
