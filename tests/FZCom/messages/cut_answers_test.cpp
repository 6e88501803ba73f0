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

// Whole: every answer of the tables as the host sends it. A cut answer that
// still counts as whole has every value and group flag of the whole one (the
// description, which may end the answer, only as far as it came): a cut that
// loses a value is never whole. A NUL byte anywhere, in place of a byte or
// beside it, never is.
template <class Read>
void ExpectWholeOnlyAsSent(const char* name, const string& answer, const Read& read) {
  SCOPED_TRACE(name);
  const TRead full = read(answer);
  EXPECT_TRUE(full.whole);
  for (std::size_t length = 0; length < answer.size(); ++length) {
    TRead cut = read(answer.substr(0, length));
    if (!cut.whole) continue;
    EXPECT_TRUE(full.description.starts_with(cut.description)) << "cut at " << length;
    cut.description = full.description;
    EXPECT_EQ(cut.Values(), full.Values()) << "cut at " << length;
    EXPECT_EQ(cut.groups, full.groups) << "cut at " << length;
  }
  EXPECT_FALSE(read(answer.substr(0, answer.size() / 2)).whole);
  for (std::size_t at = 0; at < answer.size(); ++at) {
    string replaced = answer;
    replaced[at] = '\0';
    EXPECT_FALSE(read(replaced).whole) << "NUL at " << at;
    string inserted = answer;
    inserted.insert(at, 1, '\0');
    EXPECT_FALSE(read(inserted).whole) << "NUL before " << at;
  }
  EXPECT_FALSE(read(string("\xFF\xFE garbage \x01")).whole);
}

TEST_F(CutAnswerTest, ACutThatLosesAValueOrANulIsNeverWhole) {
  for (const TSVCase& c : StoredValueCases(' ')) ExpectWholeOnlyAsSent(c.answer.name, c.answer.answer, c.answer.read);
  for (const TLoyCase& c : LoyaltyCases(' ')) ExpectWholeOnlyAsSent(c.answer.name, c.answer.answer, c.answer.read);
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
