// Every answer of every layout as the logs show it, read by the layout its
// own transaction code names: the same text whichever request was in hand,
// no account number in clear, the customer's data blanked; and hostile
// frames (a NUL anywhere, cut at every length, oversize, of no known code)
// show no account number either.
#include <string>
#include <vector>

#include "linkservers/support/record_texts.h"
#include "platform/logged_text.h"
#include "tests/FZCom/messages/response_cases.h"

namespace quorlen::testing {
namespace {

using LoggedAnswerTest = FZRequestTest;

// What the logs show of a frame from the host.
string Logged(std::string_view frame) { return MaskedLogText(FZAnswerLogText(frame)); }

// The accounts of the answer tables, not even the issuer's part of the card.
const std::vector<string> kAccounts = {kCard, "7000111122223333", kCard.substr(0, 6)};
// The customer's data of the answer tables, blanked where the layout is read as sent.
const std::vector<string> kCustomer = {"JOHN", "SMITH", "SPRINGFIELD", "J@X.COM", "5551234"};

void ExpectNone(const string& log, const std::vector<string>& hidden) {
  for (const string& text : hidden) EXPECT_EQ(log.find(text), string::npos) << text << " in " << Shown(log);
}
void ExpectNothingHidden(const string& log) { ExpectNone(log, kAccounts); }

std::vector<TAnswerCase> EveryAnswer() {
  std::vector<TAnswerCase> answers;
  for (const char status : {' ', 'E'}) {
    for (const TSVCase& c : StoredValueCases(status)) answers.push_back(c.answer);
    for (const TLoyCase& c : LoyaltyCases(status)) answers.push_back(c.answer);
  }
  return answers;
}

TEST_F(LoggedAnswerTest, EveryAnswerIsLoggedAsItsOwnLayoutMasksIt) {
  for (const TAnswerCase& c : EveryAnswer()) {
    SCOPED_TRACE(c.name);
    const string log = Logged(c.answer);
    // The frame's own layout gives the text its response class gives.
    EXPECT_EQ(FZAnswerLogText(c.answer), c.read(c.answer).log);
    EXPECT_EQ(log.size(), c.answer.size());
    ExpectNone(log, kAccounts);
    ExpectNone(log, kCustomer);
  }
}

TEST_F(LoggedAnswerTest, HostileFramesShowNoAccount) {
  for (const TAnswerCase& c : EveryAnswer()) {
    SCOPED_TRACE(c.name);
    for (std::size_t at = 0; at <= c.answer.size(); ++at) {
      SCOPED_TRACE(at);
      // Cut there.
      ExpectNothingHidden(Logged(std::string_view(c.answer).substr(0, at)));
      // A NUL put there, or in place of the byte there.
      string nul = c.answer;
      nul.insert(at, 1, '\0');
      ExpectNothingHidden(Logged(nul));
      if (at < c.answer.size()) {
        string replaced = c.answer;
        replaced[at] = '\0';
        ExpectNothingHidden(Logged(replaced));
      }
    }
    // Oversize: the answer and more frames behind it, beyond the bound.
    string oversize = c.answer;
    while (oversize.size() <= 3 * kLoggedTextLimit) oversize += c.answer;
    const string log = Logged(oversize);
    EXPECT_LE(log.size(), kLoggedTextLimit + 32);
    EXPECT_TRUE(log.ends_with("(" + std::to_string(oversize.size()) + " bytes)"));
    ExpectNothingHidden(log);
  }
}

TEST_F(LoggedAnswerTest, AFrameOfNoKnownCodeIsLoggedWithItsNumbersMasked) {
  const std::vector<string> frames = {
      "",
      Fs("0085A0110 |FZ|0999" + string("0000CLIENT1|S") + kCard + "|"),
      Fs("0085A0110 |FZ"),
      Fs("S" + kCard + "|7000111122223333|"),
      string(20, '\0') + kCard,
  };
  for (const string& frame : frames) {
    const string log = Logged(frame);
    EXPECT_EQ(log.size(), frame.size()) << Shown(frame);
    EXPECT_EQ(log.find(kCard), string::npos) << Shown(log);
    EXPECT_EQ(log.find("7000111122223333"), string::npos) << Shown(log);
  }
}

}  // namespace
}  // namespace quorlen::testing
