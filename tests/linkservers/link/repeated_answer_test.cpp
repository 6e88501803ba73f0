// A host that sends its last answer once more (it did not hear the ACK, or a
// gateway doubled it), over the modem and over IP: the copy is passed over
// and the request's own answer read after it, nothing sent again; a host
// that has nothing but the copy leaves the request without an answer; and on
// a new line an answer like the last one is simply the answer.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "tests/linkservers/link/ip_link_fixture.h"

namespace quorlen {
namespace {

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
  // The host's answers to the requests in their order.
  static std::string Queue(const std::vector<std::string>& answers) {
    std::string queue;
    for (const std::string& answer : answers) queue += (queue.empty() ? "\"" : ", \"") + answer + "\"";
    return "\"queue\": [" + queue + "]";
  }
};

using Links = ::testing::Types<testing::HostLinkTest, testing::IpLinkTest>;
TYPED_TEST_SUITE(RepeatedAnswerTest, Links);

TYPED_TEST(RepeatedAnswerTest, TheLastAnswerSentAgainIsPassedOverAndTheRequestsOwnTaken) {
  this->Serve("{" + this->Queue({"AP FIRST 000001", "AP SECOND 000002", "AP THIRD 000003"}) +
              ", \"repeat_first\": true}");
  const std::vector<std::string> requests = {this->Request("000100"), this->Request("000200"),
                                             this->Request("000300")};
  const std::vector<std::string> answers = {"AP FIRST 000001", "AP SECOND 000002", "AP THIRD 000003"};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    const auto result = this->Exchange(requests[i]);
    EXPECT_EQ(result.Code, 0);
    EXPECT_EQ(result.Response, answers[i] + testing::kEtx);
  }
  EXPECT_EQ(this->Sent(), requests);
  EXPECT_EQ(this->Recorded("repeat"), 2u);
  EXPECT_TRUE(this->LogHolds("THE LAST ANSWER CAME AGAIN, PASSED OVER"));
}

TYPED_TEST(RepeatedAnswerTest, AHostWithNothingButTheLastAnswerLeavesTheRequestUnanswered) {
  this->Serve("{" + this->Queue({"AP ONLY 000001"}) + "}");
  EXPECT_EQ(this->Exchange(this->Request("000100")).Code, 0);
  const auto second = this->Exchange(this->Request("000200"));
  EXPECT_EQ(second.Code, -1020);
  EXPECT_TRUE(second.Sent);
  EXPECT_EQ(second.Response, "");
  // Each request went once.
  EXPECT_EQ(this->Sent(), (std::vector<std::string>{this->Request("000100"), this->Request("000200")}));
  EXPECT_TRUE(this->LogHolds("THE LAST ANSWER CAME AGAIN, PASSED OVER"));
}

TYPED_TEST(RepeatedAnswerTest, OnANewLineAnAnswerLikeTheLastIsTheAnswer) {
  this->Serve("{" + this->Queue({"AP ONLY 000001"}) + "}");
  EXPECT_EQ(this->Exchange(this->Request("000100")).Code, 0);
  ASSERT_TRUE(this->engine_->DropLine());
  const auto second = this->Exchange(this->Request("000200"));
  EXPECT_EQ(second.Code, 0);
  EXPECT_EQ(second.Response, std::string("AP ONLY 000001") + testing::kEtx);
}

}  // namespace
}  // namespace quorlen
