// Calls of the EFSNet client against the simulated service: the parameters in
// SOAP order, every method of the service, the response codes and the
// failures the store object tells apart.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "tests/common/efsnet/efsnet_fixture.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

using testing::EfsNetService;
using testing::kApplicationId;
using testing::kStoreId;
using testing::kStoreKey;
using testing::RecordedCall;

// What each output parameter holds when it is sent. An output still equal to this after a call was
// not filled by the answer.
const std::string kBlanks(37, ' ');
constexpr const char* kCard = "4111111111111111";

// Inputs "in1", "in2", ... for a method of `count` inputs.
TSoapTexts Inputs(int count) {
  // Counted from 1, so a value that lands at the wrong place names the input it came from.
  TSoapTexts inputs;
  for (int i = 1; i <= count; ++i) inputs.push_back("in" + std::to_string(i));
  return inputs;
}

// A sale's 29 inputs as the store object fills them.
TSoapTexts SaleInputs() {
  // The indexes count from 0 and the three credentials go before the inputs, so in[1] is sent as
  // parameter 4, in[13] as 16 and in[28] as 31. Entries not set here are sent empty.
  TSoapTexts in(29);
  in[1] = "1001";
  in[2] = "CLERK1";
  in[3] = "25.00";
  in[4] = "0.00";
  in[6] = kCard;
  in[7] = "12";
  in[8] = "30";
  in[9] = "123";
  in[13] = "1 RUE DU CAF\xC9";  // single-byte text of the system
  in[16] = "55555";
  in[28] = "10.0.0.5";
  return in;
}

class EfsNetCallsTest : public testing::EfsNetTest {};

TEST_F(EfsNetCallsTest, SystemCheckSendsTheCredentialsAndTwoBlankOutputs) {
  const auto service = Start();
  TConcord client;
  Connect(client, *service);
  ASSERT_TRUE(client.SystemCheck()) << client.GetResultText();
  EXPECT_EQ(client.ResponseCode, 0);
  EXPECT_EQ(client.GetResultText(), "APPROVED");
  EXPECT_EQ(client.ResultCode, "00");
  EXPECT_EQ(client.ResultMessage, "APPROVED");
  EXPECT_EQ(client.LastHResult.code, S_OK);

  const RecordedCall call = service->LastCall();
  EXPECT_EQ(call.method, "SystemCheck");
  // Empty when the simulated service found nothing wrong with the parameters it was sent.
  EXPECT_EQ(call.refused, "");
  const std::vector<std::pair<std::string, std::string>> expected = {{"StoreID", kStoreId},
                                                                     {"StoreKey", kStoreKey},
                                                                     {"ApplicationID", kApplicationId},
                                                                     {"ResultCode", kBlanks},
                                                                     {"ResultMessage", kBlanks}};
  EXPECT_EQ(call.params, expected);
}

TEST_F(EfsNetCallsTest, AFiftyFirstParameterIsRefusedAndFiftyStay) {
  TConcord client;
  for (int i = 0; i < TConcord::kMaxParams; ++i) {
    // Inputs and outputs alternate, 25 of each, because both kinds count towards the same limit.
    i % 2 == 0 ? client.AddParam("x") : client.AddOutParam(TEfsNetOutput::ResultMessage);
  }
  for (const bool output : {false, true}) {
    try {
      output ? client.AddOutParam(TEfsNetOutput::ResultCode) : client.AddParam("y");
      ADD_FAILURE() << "no exception";
    } catch (const EQuorlenError& e) {
      EXPECT_STREQ(e.what(), "Maximum parameters exceeded!");
    }
    EXPECT_EQ(client.ParamCount(), 50);
  }
  // Adding an output fills its member with blanks at once, before any call. The refused ResultCode
  // is still empty, so the limit is checked before the member is touched.
  EXPECT_EQ(client.ResultMessage, kBlanks);
  EXPECT_EQ(client.ResultCode, "") << "the refused output was not bound";
}

TEST_F(EfsNetCallsTest, ASaleSendsFortyOneParametersInSoapOrderAndFillsItsOutputsByPosition) {
  const auto service =
      Start(R"({"answers": {"CreditCardCharge": [{"outputs": {"ResultMessage": "Approuv\u00e9 \u20ac"}}]}})");
  TConcord client;
  Connect(client, *service);
  ASSERT_TRUE(client.CreditCardCharge(SaleInputs())) << client.GetResultText();
  // 3 credentials, 29 inputs and 9 outputs.
  EXPECT_EQ(client.ParamCount(), 41);

  const RecordedCall call = service->LastCall();
  ASSERT_EQ(call.params.size(), 41u);
  EXPECT_EQ(call.params.front(), std::make_pair(std::string("StoreID"), std::string(kStoreId)));
  EXPECT_EQ(call.params[4].second, "1001") << "the reference number is input 2";
  EXPECT_EQ(call.params[16].second, "1 RUE DU CAF\xC3\x89") << "sent as UTF-8";
  EXPECT_EQ(call.params[31].second, "10.0.0.5");
  EXPECT_EQ(call.params.back().first, "TransactionTime");
  for (std::size_t i = 32; i < 41; ++i) EXPECT_EQ(call.params[i].second, kBlanks) << i;

  // The first accented letter has a single-byte form and becomes 0xE9. The euro sign has none in
  // this text and is replaced by a question mark.
  EXPECT_EQ(client.ResultMessage, "Approuv\xE9 ?") << "back to single-byte text";
  EXPECT_EQ(client.AVSResponseCode, "CreditCardCharge-AVSResult")
      << "the service's own name, matched by position";
  EXPECT_EQ(client.TransactionTime, "CreditCardCharge-TransactionTime");
  EXPECT_EQ(client.BalanceAmount, "") << "not an output of a sale";
}

TEST_F(EfsNetCallsTest, AWrapperGivenTheWrongNumberOfInputsSendsNothing) {
  const auto service = Start();
  TConcord client;
  Connect(client, *service);
  EXPECT_FALSE(client.CreditCardCharge(Inputs(28)));
  EXPECT_FALSE(client.VoidTransaction({}));
  EXPECT_FALSE(client.QueryTransactions(Inputs(41)));
  EXPECT_EQ(client.LastHResult.code, efsnet_status::BadParamCount);
  // The wrapper adds one input of its own, so the 41 given are counted as 42. A right call passes
  // 42, as the trace test below does.
  EXPECT_EQ(client.GetResultText(), "QueryTransactions takes 43 inputs, 42 given");
  EXPECT_TRUE(service->Calls().empty());

  // The same check against the description, for parameters added by hand.
  client.Clear(true);
  client.AddCredentials();
  client.AddOutParam(TEfsNetOutput::ResultCode);
  EXPECT_FALSE(client.CallMethod("SystemCheck"));
  EXPECT_EQ(client.GetResultText(), "SystemCheck takes 5 parameters, 4 given");
  EXPECT_TRUE(service->Calls().empty());
}

// Every method the system calls: its name, its inputs in order after the
// credentials, its outputs as 37 blanks, and each answer landing in the
// client's member of its position.
TEST_F(EfsNetCallsTest, EveryMethodIsCalledWithItsParametersInOrder) {
  const auto service = Start();
  TConcord client;
  Connect(client, *service);
  for (const TEfsNetMethodRow& row : EfsNetMethods()) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(client.Call(row.name, Inputs(row.inputs))) << client.GetResultText();
    const RecordedCall call = service->LastCall();
    EXPECT_EQ(call.method, row.name);
    // Checked before the indexing below, which relies on this layout: credentials, then inputs,
    // then outputs.
    ASSERT_EQ(call.params.size(), 3 + row.inputs + row.outputs.size());
    EXPECT_EQ(call.params[0].second, kStoreId);
    EXPECT_EQ(call.params[1].second, kStoreKey);
    EXPECT_EQ(call.params[2].second, kApplicationId);
    for (int i = 0; i < row.inputs; ++i) EXPECT_EQ(call.params[3 + i].second, "in" + std::to_string(i + 1));
    for (std::size_t k = 0; k < row.outputs.size(); ++k) {
      const auto& [name, value] = call.params[3 + row.inputs + k];
      EXPECT_EQ(value, kBlanks) << name;
      const TEfsNetOutput output = row.outputs[k];
      // These two are sent as blanks like the others, but their values are not compared with a
      // client member.
      if (output == TEfsNetOutput::Discarded || output == TEfsNetOutput::FileLocation) continue;
      // Unless told otherwise the service answers with the method's and the parameter's name, so a
      // value stored in the wrong member shows where it came from. The two result outputs have
      // fixed values.
      const std::string expected = name == "ResultCode"      ? "00"
                                   : name == "ResultMessage" ? "APPROVED"
                                                             : std::string(row.name) + "-" + name;
      EXPECT_EQ(client.OutputValue(output), expected) << name;
    }
  }
  EXPECT_EQ(client.ProcessedAmount, "");  // cleared by the last call, which is not the totals
  ASSERT_TRUE(client.GetProcessorTotals({"", "CurrentActivityPeriod"}));
  EXPECT_EQ(client.ProcessedAmount, "GetProcessorTotals-ProcessedAmount");
  EXPECT_EQ(service->LastCall().params.back().first, "TotalsDetail") << "the fourth output is sent too";
}

TEST_F(EfsNetCallsTest, ResponseCodesAreToldByTheirText) {
  // The answers are used up in order, one a call, so the cases below must keep the same order.
  const auto service = Start(R"({"answers": {"SystemCheck": [
      {"code": 1031}, {"code": 256}, {"code": 11001}, {"code": 4242}, {"code": 0}]}})");
  TConcord client;
  Connect(client, *service);
  const struct {
    int code;
    const char* text;
  } cases[] = {{1031, "Invalid StoreID"},
               {256, "Transaction declined"},
               {11001, "Process timed out"},
               {4242, "Unknown error"},
               {0, "APPROVED"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Only the code 0 makes the call return true. Any other is still an answer, so it has a text
    // of its own but leaves the status at S_OK.
    EXPECT_EQ(client.SystemCheck(), c.code == 0);
    EXPECT_EQ(client.ResponseCode, c.code);
    EXPECT_EQ(client.GetResultText(), c.text);
    EXPECT_EQ(client.LastHResult.code, S_OK) << "an answered call is not the fault case";
  }
  EXPECT_EQ(TConcord::ResultCodeText(1036), "A query is already in process");
  EXPECT_EQ(TConcord::ResultCodeText(-1), "Unknown error");
}

TEST_F(EfsNetCallsTest, FailuresAreToldApartAndEachCallDescribesItself) {
  // One second against the service's stall of 20 makes the client give up first, well inside the 8
  // seconds allowed for each case below.
  WriteSetup(/*callLimitSeconds=*/1);
  // The eight answers belong to the first eight cases, in order. The last two cases use none: one
  // call is refused by the service for its parameters, and the other names a method left out of
  // the description.
  const auto service = Start(R"({"omit": ["VoidTransaction"], "stall_seconds": 20,
      "answers": {"SystemCheck": [
        {"fail": "fault", "faultstring": "Store suspended"},
        {"fail": "status", "status": 500},
        {"fail": "status", "status": 503},
        {"fail": "not_xml"},
        {"result": "zero"},
        {"element": "VoidTransaction"},
        {"fail": "stall"},
        {"omit": ["ResultMessage"]}]}})");
  TConcord client;
  Connect(client, *service);
  // Puts an input where ResultCode is expected. With 3 credentials, this input and one output the
  // count is the right 5, so the client's own check lets the call through and the service has to
  // refuse it.
  const auto outputsAsText = [&client](const char* method) {
    client.Clear(true);
    client.AddCredentials();
    client.AddParam("not blanks");
    client.AddOutParam(TEfsNetOutput::ResultMessage);
    return client.CallMethod(method);
  };
  const struct Case {
    const char* what;
    std::function<bool()> call;
    // Whether the call is to end with the Exception status. A method missing from the description
    // fails too, but with a status of its own.
    bool faultCase;
    std::string text;  // the start of GetResultText
  } cases[] = {
      {"SOAP fault", [&] { return client.SystemCheck(); }, true, "Store suspended"},
      {"HTTP 500 without a body", [&] { return client.SystemCheck(); }, true,
       "The EFSNet service answered with HTTP status 500"},
      {"HTTP 503", [&] { return client.SystemCheck(); }, true,
       "The EFSNet service answered with HTTP status 503"},
      {"not XML", [&] { return client.SystemCheck(); }, true, "The EFSNet service's answer is not XML ("},
      {"a result that is no integer", [&] { return client.SystemCheck(); }, true,
       "The EFSNet service's answer to SystemCheck has no integer result"},
      {"the answer of another method", [&] { return client.SystemCheck(); }, true,
       "The EFSNet service's answer is not the answer to SystemCheck"},
      {"a stall past the call limit", [&] { return client.SystemCheck(); }, true,
       "No answer from the EFSNet service: "},
      {"an output left out", [&] { return client.SystemCheck(); }, false, "APPROVED"},
      {"a call the service refuses", [&] { return outputsAsText("SystemCheck"); }, true,
       "Output ResultCode of SystemCheck was not sent as 37 blanks"},
      {"a method the description lacks", [&] { return client.VoidTransaction({"T1"}); }, false,
       "The EFSNet service has no method VoidTransaction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = c.call();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << "ended within its bound";
    EXPECT_EQ(ok, c.text == "APPROVED");
    EXPECT_EQ(client.LastHResult.code == efsnet_status::Exception, c.faultCase);
    // Compares the beginning only, since some of the texts go on with details that are not fixed
    // here.
    EXPECT_EQ(client.GetResultText().rfind(c.text, 0), 0u) << client.GetResultText();
    // A success has to clear the text: the case with the output left out follows seven failures
    // and must not show the last one's.
    EXPECT_EQ(client.FaultText, ok ? "" : client.GetResultText());
  }
  EXPECT_EQ(client.ResultMessage, kBlanks) << "preset by the last call, which was never sent";
  EXPECT_EQ(client.LastHResult.code, efsnet_status::UnknownName);
}

TEST_F(EfsNetCallsTest, AnOutputTheAnswerLeavesOutKeepsItsBlanks) {
  const auto service = Start(R"({"answers": {"CreditCardCredit": [{"omit": ["ApprovalNumber"]}]}})");
  TConcord client;
  Connect(client, *service);
  ASSERT_TRUE(client.CreditCardCredit(Inputs(20)));
  // The output is set to blanks before the call and overwritten only by a value in the answer, so
  // a missing one neither fails the call nor shifts the outputs after it.
  EXPECT_EQ(client.ApprovalNumber, kBlanks);
  EXPECT_EQ(client.TransactionID, "CreditCardCredit-TransactionID");
}

TEST_F(EfsNetCallsTest, TheTraceOfARunHoldsNoKeyCardNumberOrEnvelope) {
  // Made before the service and the client, so that the lines of connecting are captured as well.
  testing::TraceCapture trace;
  // The first sale ends in a fault and the second, with an empty entry, gets the usual answer, so
  // the trace covers a failed and a successful call.
  const auto service = Start(R"({"answers": {
      "CreditCardCharge": [{"fail": "fault", "faultstring": "Declined"}, {}],
      "QueryTransactions": [{"file": {"never": true}}]}})");
  TConcord client;
  Connect(client, *service);
  // Limits the tries for a file that never comes; without a low limit the query below would go on
  // for longer.
  client.XMLReader->MaxLoadAttempts = 2;
  EXPECT_FALSE(client.CreditCardCharge(SaleInputs()));
  EXPECT_TRUE(client.CreditCardCharge(SaleInputs()));
  EXPECT_FALSE(client.QueryTransactions(Inputs(42)));  // its file is never served
  for (const std::string& line : trace.Lines()) {
    EXPECT_EQ(line.find(kStoreKey), std::string::npos) << line;
    EXPECT_EQ(line.find(kCard), std::string::npos) << line;
    EXPECT_EQ(line.find("Envelope"), std::string::npos) << line;
  }
  // The texts shown to the user come from the failed query and must not carry the store's key
  // either.
  for (const std::string& text : {client.GetResultText(), client.FaultText}) {
    EXPECT_EQ(text.find(kStoreKey), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quorlen
