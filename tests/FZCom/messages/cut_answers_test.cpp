// Every answer of the stored-value and loyalty tables cut at every length,
// each in a buffer of exactly that size: nothing is read past the end, the
// values read up to the cut are kept and only grow as the answer does, and
// the log text has the cut answer's length.
#include <memory>

#include "tests/FZCom/messages/response_cases.h"

namespace quorlen::testing {
namespace {

using CutAnswerTest = FZRequestTest;

template <class Read>
void ExpectGrowing(const char* name, const string& answer, const Read& read) {
  SCOPED_TRACE(name);
  TRead before = read(std::string_view());
  for (std::size_t length = 0; length <= answer.size(); ++length) {
    const auto cut = std::make_unique<char[]>(length);
    std::copy_n(answer.data(), length, cut.get());
    const TRead now = read(std::string_view(cut.get(), length));
    SCOPED_TRACE("cut at " + std::to_string(length) + ": " + Shown(answer.substr(0, length)));
    EXPECT_EQ(now.log.size(), length);
    const std::vector<string> was = before.Values();
    const std::vector<string> is = now.Values();
    for (std::size_t v = 0; v < is.size(); ++v) EXPECT_TRUE(is[v].starts_with(was[v])) << "value " << v;
    for (std::size_t g = 0; g < now.groups.size(); ++g) EXPECT_TRUE(now.groups[g] || !before.groups[g]);
    before = now;
  }
  EXPECT_EQ(before.Values(), read(answer).Values());
  // An answer that ends inside its last field keeps that field as far as it came.
  EXPECT_EQ(read(std::string_view(answer).substr(0, answer.size() - 2)).Values(), before.Values());
}

TEST_F(CutAnswerTest, StoredValueAnswers) {
  for (const char status : {' ', 'E'}) {
    for (const TSVCase& c : StoredValueCases(status)) {
      ExpectGrowing(c.answer.name, c.answer.answer, c.answer.read);
      // A cut answer is still recorded with what it gave.
      const string half = c.answer.answer.substr(0, c.answer.answer.size() / 2);
      const CFZTranData record = c.record(half);
      EXPECT_EQ(record.RESULTCODE, c.answer.read(half).responseCode);
      EXPECT_EQ(record.TRANTYPE, c.tranType);
    }
  }
}

TEST_F(CutAnswerTest, LoyaltyAnswers) {
  for (const char status : {' ', 'E'}) {
    for (const TLoyCase& c : LoyaltyCases(status)) ExpectGrowing(c.answer.name, c.answer.answer, c.answer.read);
  }
}

}  // namespace
}  // namespace quorlen::testing
