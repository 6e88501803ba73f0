// Connecting the EFSNet client: the credentials it insists on, and the
// service descriptions it takes or refuses.
#include <gtest/gtest.h>

#include <string>

#include "common/base/qv_exception.h"
#include "platform/error_info.h"
#include "tests/common/efsnet/efsnet_fixture.h"
#include "tests/support/key_service_process.h"

namespace quorlen {
namespace {

using testing::EfsNetService;
using testing::kApplicationId;
using testing::kStoreId;
using testing::kStoreKey;

// Drives TConcord::Initialize against a simulated service on localhost and checks both what the
// client reports and what the service recorded. Missing credentials raise EQuorlenError, while a
// description that cannot be used gives a negative HRESULT with its reason in the thread's error
// slot. Request counts from the service's record show which inputs were turned down before
// reaching it. The last test needs no service: it writes an installed ini file and reads the
// transport limits back from it.
class EfsNetConnectTest : public testing::EfsNetTest {};

TEST_F(EfsNetConnectTest, MissingStoreIdKeyOrLocationIsRaisedBeforeAnyRequest) {
  const auto service = Start();
  const std::string location = service->DescriptionUrl();
  struct Case {
    const char* id;
    const char* key;
    std::string location;
  };
  // Each case blanks one value and keeps the other two valid, so the exception can only come from
  // the blank one.
  for (const Case& c :
       {Case{"", kStoreKey, location}, Case{kStoreId, "", location}, Case{kStoreId, kStoreKey, ""}}) {
    TConcord client;
    try {
      client.Initialize(c.id, c.key, kApplicationId, c.location);
      ADD_FAILURE() << "no exception for id '" << c.id << "' key '" << c.key << "' location '" << c.location
                    << "'";
    } catch (const EQuorlenError& e) {
      EXPECT_STREQ(e.what(), "Initialization information has not been provided");
    }
  }
  // The first two cases carry a live location, so a count of zero shows that the credentials are
  // checked before the description is fetched.
  EXPECT_EQ(service->Requests(), 0);

  TConcord client;
  EXPECT_EQ(client.Initialize(kStoreId, kStoreKey, "", location), S_OK) << "no application id is needed";
  EXPECT_EQ(client.GetStoreID(), kStoreId);
  EXPECT_EQ(client.GetStoreKey(), kStoreKey);
  EXPECT_EQ(client.GetApplicationID(), "");
  EXPECT_EQ(service->DescriptionFetches(), 1);
}

TEST_F(EfsNetConnectTest, RefusedDescriptionsGiveANegativeCodeWithTheReasonInTheErrorSlot) {
  const auto service = Start();
  // This description names its service EFSnet3, so it is fetched without trouble and fails only
  // when EFSnet2 is looked up.
  const auto strange = Start(R"({"service": "EFSnet3"})");
  // Serves with a certificate whose CA is absent from the bundle that the fixture's Concord.ini
  // names.
  const auto untrusted = Start("{}", /*unknownCa=*/true);
  const auto plainEndpoint = Start(R"({"endpoint_scheme": "http"})");
  const testing::ClosedPort closed;
  struct Case {
    const char* what;
    std::string location;
    std::string reason;  // a part of the description
  };
  const Case cases[] = {
      {"a description that cannot be fetched", service->Base() + "/missing.asmx?WSDL",
       "could not be fetched: HTTP status 404"},
      {"a host nobody answers on", "https://localhost:" + std::to_string(closed.Port()) + "/x",
       "could not be fetched: "},
      {"an untrusted certificate", untrusted->DescriptionUrl(), "certificate"},
      {"a plain http location", "http://localhost:" + std::to_string(service->Port()) + "/efsnet.asmx?WSDL",
       "plain http is not used, only https"},
      {"a relative file path", "efsnet.wsdl", "neither an https address nor an absolute file path"},
      {"a missing file", root_.File("nothing.wsdl"), "description file could not be read"},
      {"a description without EFSnet2", strange->DescriptionUrl(), "no service \"EFSnet2\""},
      {"a description whose endpoint is plain http", plainEndpoint->DescriptionUrl(),
       "its endpoint is not an https address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TConcord client;
    const HRESULT code = client.Initialize(kStoreId, kStoreKey, kApplicationId, c.location);
    EXPECT_LT(code, 0);
    EXPECT_EQ(code, efsnet_status::NotConnected);
    std::string slot;
    EXPECT_TRUE(TakeThreadErrorInfo(slot));
    EXPECT_NE(slot.find(c.reason), std::string::npos) << slot;
    // Compared before SystemCheck runs, because that call replaces the result text with its own
    // "Not connected" message.
    EXPECT_EQ(client.GetResultText(), slot);
    EXPECT_FALSE(client.SystemCheck());
    EXPECT_EQ(client.GetResultText(), "Not connected to the EFSNet service");
  }
  // The 404 case accounts for the one request. The plain http case names the same port but is
  // refused by its scheme, and the other cases point elsewhere.
  EXPECT_EQ(service->Requests(), 1) << "only the missing description was asked for";
}

TEST_F(EfsNetConnectTest, DescriptionReadFromAnAbsoluteFileUsesItsHttpsEndpoint) {
  const auto service = Start();
  TEfsNetTransport transport;
  // This transfer does not go through the client, so the CA that the client gets from Concord.ini
  // has to be set by hand for the host certificate to verify.
  transport.caBundle = testing::TestCaBundle();
  const THttpsResult wsdl =
      HttpsTransfer(service->DescriptionUrl(), nullptr, {}, transport, std::chrono::seconds(10));
  ASSERT_EQ(wsdl.status, 200) << wsdl.error;
  root_.Write("Quorlen/efsnet.wsdl", wsdl.body);

  TConcord client;
  ASSERT_EQ(client.Initialize(kStoreId, kStoreKey, kApplicationId, root_.File("Quorlen/efsnet.wsdl")), S_OK)
      << client.LastHResult.description;
  // The client was given only a local file, so a call that reaches the service shows that the
  // endpoint came from the file's content.
  EXPECT_TRUE(client.SystemCheck()) << client.GetResultText();
  EXPECT_EQ(service->Calls().size(), 1u);
}

TEST_F(EfsNetConnectTest, ReconnectingReplacesTheCredentialsAndADescriptionThatFailsLeavesNoneBehind) {
  const auto service = Start();
  TConcord client;
  ASSERT_EQ(client.Initialize(kStoreId, kStoreKey, kApplicationId, service->DescriptionUrl()), S_OK);
  // Proves that the first connection works, so the refusal further down can only result from the
  // failed reconnect.
  ASSERT_TRUE(client.SystemCheck());

  EXPECT_LT(client.Initialize("OTHER", "KEY2", kApplicationId, service->Base() + "/none?WSDL"), 0);
  // The new credentials are kept even though their connect failed; only the description is
  // dropped.
  EXPECT_EQ(client.GetStoreID(), "OTHER");
  EXPECT_FALSE(client.SystemCheck()) << "the earlier description is not used after a failed connect";
  EXPECT_EQ(client.LastHResult.code, efsnet_status::NotConnected);
  // Still the one call from the first SystemCheck: the second was stopped in the client.
  EXPECT_EQ(service->Calls().size(), 1u);
}

TEST_F(EfsNetConnectTest, TransportLimitsAndTheirDefaults) {
  // A missing setting gives the default, and so does an unusable one: in the last row 0, "soon"
  // and -5 yield 15, 60 and 30.
  const struct {
    const char* setup;
    long long connect, call, file;
    const char* caBundle;
  } cases[] = {
      {"", 15, 60, 30, ""},
      {"CONNECTTIMEOUT=3\r\nCALLTIMEOUT=20\r\nFILETIMEOUT=7\r\nCABUNDLE=/etc/private-ca.pem\r\n", 3, 20, 7,
       "/etc/private-ca.pem"},
      {"CONNECTTIMEOUT=0\r\nCALLTIMEOUT=soon\r\nFILETIMEOUT=-5\r\n", 15, 60, 30, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    // Replaces the file written by the fixture's SetUp, whose limits of 5 and 10 would otherwise
    // hide the defaults of 15 and 60 in the first row.
    WriteInstalled("Concord.ini", std::string("[SETUP]\r\n") + c.setup);
    const TEfsNetTransport transport = ReadEfsNetTransport();
    EXPECT_EQ(transport.connectLimit.count(), c.connect);
    EXPECT_EQ(transport.callLimit.count(), c.call);
    EXPECT_EQ(transport.fileLimit.count(), c.file);
    EXPECT_EQ(transport.caBundle, c.caBundle);
  }
}

}  // namespace
}  // namespace quorlen
