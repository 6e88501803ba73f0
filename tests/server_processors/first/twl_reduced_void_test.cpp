// The void of a VISA completion the store brought down with a partial
// reversal, against a host that answers the void with the item as it booked
// it (the completion's full amount, not the reduced one): the real QorlnSrv
// and KdrCom over IP and over the modem. The host voided the item, so the
// void is stored approved at once, the IP link stays the link, and nothing
// is left of unknown outcome; a void answered with another amount than the
// item's, booked or reduced, is still no answer of its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

const std::string kApproved = "<RESULT_SUCCESS>T</RESULT_SUCCESS>";

class TWLReducedVoidTest : public TWLServerTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The host answers by itself; a void with the item as it booked it.
  void InstallHost(bool ip) {
    if (ip) {
      host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), R"({"booked_void": true})");
      UseIpHost(host_->Port());
      // Were the IP link declared failed, the next request would dial.
      for (auto& [section, key, value] : merchantKeys_) {
        if (key == "COMMTYPESECONDARY") value = "MODEM";
      }
    }
    InstallCalls({R"({"approve": true, "booked_void": true})"});
  }

  // The pre-authorisation of 20.00 and its completion for 18.00: sent for
  // the 20.00 authorised, then brought down by the store's partial reversal.
  void ReducedCompletion() {
    EXPECT_NE(SendRequest("PRE", CardTran("QV_PREAUTH", "20.00", "R1")).find(kApproved), std::string::npos) << Log();
    EXPECT_NE(SendRequest("DONE", CardTran("QV_FORCE", "18.00", "R1", "<ORIGINALAPPROVAL>123456</ORIGINALAPPROVAL>"))
                  .find(kApproved),
              std::string::npos)
        << Log();
  }

  std::unique_ptr<testing::TarnwellIpHost> host_;
};

TEST_P(TWLReducedVoidTest, TheHostsVoidOfTheItemAsItBookedItIsStoredApprovedAndTheLinkStays) {
  const bool ip = GetParam();
  InstallHost(ip);
  ReducedCompletion();
  const std::string voided = SendRequest("VOID", CardTran("QV_VOID", "18.00", "R1"));
  EXPECT_NE(voided.find(kApproved), std::string::npos) << voided << "\n" << Log();
  EXPECT_NE(voided.find("<RESULT_ITEMNO>0001</RESULT_ITEMNO>"), std::string::npos) << voided;
  // The next sale goes over the link that served the void.
  EXPECT_NE(SendRequest("SALE", CardTran("QV_SALE", "10.00", "R2")).find(kApproved), std::string::npos) << Log();
  // The pre-authorisation, the completion at 20.00, its reversal to 18.00,
  // the void of the item (answered as the host booked it, holding the 18.00
  // it took back), the sale: each stored once, as the host meant it;
  // nothing of unknown outcome.
  EXPECT_EQ(Rows("TRANTYPE || '/' || RESULTCODE || '/' || ifnull(ITEMNO, '') || '/' || ifnull(AMT, '')"),
            (std::vector<std::string>{"7/000//2000", "12/000/0001/2000", "8/000//1800", "6/000/0001/1800",
                                      "1/000/0002/1000"}))
      << Log();
  EXPECT_EQ(Log().find("unknown"), std::string::npos) << Log();
  if (ip) {
    EXPECT_EQ(host_->Details("message").size(), 5u);
    EXPECT_TRUE(modem_->Dials().empty()) << Log();
  }
}

INSTANTIATE_TEST_SUITE_P(Links, TWLReducedVoidTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Ip" : "Modem"; });

}  // namespace
}  // namespace quorlen
