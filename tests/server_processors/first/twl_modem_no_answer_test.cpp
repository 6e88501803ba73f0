// The first processor's host does not take the modem's call, and only the
// primary number is set (as the set-up writes it): every form of request is
// answered in the modem's words of the primary's dial, as a request that
// reached no host (the clerk's "not sent"), never as a fault of the settings.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/com/outcome_words.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

constexpr char kEOT = '\x04';
// A number the simulated modem has no call for: it rings unanswered.
constexpr const char* kUnanswered = "5550300";
const std::string kSaleLine = "C1,CLERK1,77,4111111111111111,3012,10.00,55555,ADDR,123";
const std::string kSaleFields = "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT>"
                                "<EXPIRATION>3012</EXPIRATION><AMOUNT>10.00</AMOUNT>";

TEST_F(TWLServerTest, AHostThatDoesNotAnswerWithOneNumberSetIsToldInTheModemsWordsInEveryForm) {
  merchantKeys_ = {{"PHONE NUMBERS", "CCAUTHPRIMARY", kUnanswered}, {"PHONE NUMBERS", "CCAUTHSECONDARY", ""}};
  Install({});
  // "No response from HOST" is the link's text of a call nobody answered.
  const std::string words = "No response from HOST";
  const std::string code = "H35";
  // The clerk's box and every answer form tell the outcome by the one routine.
  ASSERT_EQ(OutcomeOf(false, code, words), TOutcome::NotSent);

  // Each form with what it carries of the link's failure: its code, its text.
  struct Form {
    const char* name;
    std::string answer;
    bool code;
    bool text;
  };
  // A sale as a fixed record: each value from its column (counted from 1), the code "01" in 61-62.
  std::string record(256, ' ');
  for (const auto& [column, value] : {std::pair<std::size_t, std::string>{37, "4111111111111111"},
                                      {57, "1230"}, {61, "01"}, {64, "10.00"}}) {
    record.replace(column - 1, value.size(), value);
  }
  std::vector<Form> forms;
  forms.push_back({"comma", SendRequest("COMMA", kSaleLine), true, true});
  forms.push_back({"XML", Send("XML", kSaleFields), false, true});
  WriteRequest(kMerchant + "fixed.inp", record + "\r\n");
  // A refused fixed record says why in its columns 84-122.
  forms.push_back({"fixed record", Answer(kMerchant + "fixed.out"), true, true});
  forms.push_back({"TCP", testing::Exchange(Port(), kSaleLine + kEOT), true, true});
  forms.push_back({"TCP fixed record", testing::Exchange(Port(), record + kEOT), true, true});
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    EXPECT_EQ(form.answer.find("Invalid Phone number"), std::string::npos) << form.answer;
    EXPECT_EQ(form.answer.find(code) != std::string::npos, form.code) << form.answer;
    EXPECT_EQ(form.answer.find(words) != std::string::npos, form.text) << form.answer;
  }
  const std::string& xml = forms[1].answer;
  const std::size_t from = xml.find("<RESULT_DESCRIPTION>") + std::string("<RESULT_DESCRIPTION>").size();
  EXPECT_EQ(OutcomeOf(false, "", xml.substr(from, xml.find("</RESULT_DESCRIPTION>") - from)), TOutcome::NotSent)
      << xml;
  // Only the primary number was dialled, once a request; nothing reached a host.
  EXPECT_EQ(modem_->Dials(), std::vector<std::string>(forms.size(), kUnanswered));
  EXPECT_TRUE(modem_->Details("message").empty());
  EXPECT_NE(Log().find("Result :  " + code + " - " + words), std::string::npos) << Log();
  EXPECT_TRUE(Rows("RESULTCODE").empty());
}

}  // namespace
}  // namespace quorlen
