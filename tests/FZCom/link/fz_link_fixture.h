#pragma once
// FennickCom's host link against the gift-card host (tests/peers/gift_host.py)
// behind the simulated modem, with the link's windows shortened: KdrCom's
// host-link fixture with FennickCom's settings file and an engine of the
// test's own.
#include <memory>
#include <string>

#include "FZCom/link/fz_link.h"
#include "tests/linkservers/link/host_link_fixture.h"

namespace quorlen::testing {

struct TGiftSettings {
  std::string Primary = kPrimary;
  std::string Secondary = kSecondary;
  int HoldLineTime = 20;
  int DialAttempts = 1;
  std::string Log = "YES";
};

// A connected call served by the gift host with these options (JSON object text).
inline std::string GiftCall(const std::string& options = "{}") {
  return "{\"outcome\": \"connect\", \"host\": \"gift_host\", \"options\": " + options + "}";
}

class FZLinkTest : public HostLinkTest {
 protected:
  void SetUp() override {
    HostLinkTest::SetUp();
    ForceDirectories(root_.File("FZ"));
    Gift(TGiftSettings{});
  }
  void TearDown() override {
    api_.reset();
    HostLinkTest::TearDown();
  }

  void Gift(const TGiftSettings& s) {
    root_.Write("FZ/FZCOM.INI", "[PHONE NUMBERS]\r\nCCAUTHPRIMARY=" + s.Primary + "\r\nCCAUTHSECONDARY=" + s.Secondary +
                                    "\r\n[MODEM SETTINGS]\r\nLINE=USR Modem\r\nPRIMARYMODEMSPEED=1200\r\n"
                                    "HOLDLINETIME=" + std::to_string(s.HoldLineTime) +
                                    "\r\nDIALATTEMPTS=" + std::to_string(s.DialAttempts) + "\r\n[LOGFILE]\r\nLOG=" +
                                    s.Log + "\r\nLOWLEVELLOG=NO\r\n");
  }

  // The modem with `numbers` and a started FennickCom engine of the test's own.
  void StartGift(const std::string& numbers) {
    api_.reset();
    Start(numbers);
    engine_.reset();
    api_ = std::make_unique<CFZApi>();
    ASSERT_TRUE(api_->Start());
  }
  void StartGiftHost(const std::string& options = "{}") {
    StartGift(std::string("\"") + kPrimary + "\": [" + GiftCall(options) + "]");
  }

  struct TGiftResult {
    int Code = 0;
    std::string Response;
    std::string Text;
  };
  TGiftResult Submit(const std::string& request, const std::string& sentLog = "",
                     std::function<std::string(std::string_view)> answerLog = nullptr) {
    CFZMsgAgent agent(request.data(), static_cast<std::int32_t>(request.size()), 30000, *api_);
    if (!sentLog.empty()) agent.SetLogTexts(sentLog, std::move(answerLog));
    std::array<char, CFZApi::kMessageSize> buffer{};
    TGiftResult r;
    r.Code = agent.SubmitAndWait(buffer);
    r.Response.assign(buffer.data(), static_cast<std::size_t>(agent.GetResponseLength()));
    r.Text = agent.GetMessageText();
    return r;
  }

  // A gift request whose transaction code (positions 14 to 17, from 0) is `code`,
  // with an account number after it.
  static std::string GiftRequest(const std::string& code = "2400") {
    return std::string("0080A0100 ") + kFS + "FZ" + kFS + code + "0000CLIENT1" + kFS + "6000123412341234" + kFS +
           "JOHN SMITH";
  }
  static std::string GiftAnswering(const std::string& answer, const std::string& more = "") {
    return "{\"answers\": {\"2400\": \"" + answer + "\"}" + more + "}";
  }

  std::string GiftLog() const { return root_.Read("FZ/txrx.log"); }

  std::unique_ptr<CFZApi> api_;
};

}  // namespace quorlen::testing
