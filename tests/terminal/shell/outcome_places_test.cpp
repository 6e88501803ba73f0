// Every place of the inventory (common/com/outcome_places.h) walked with
// every outcome: each row of the table of outcome words as the server
// answers it, and each end of the terminal's own wait. What a place shows or
// writes for a request not sent or of unknown outcome holds no decline; and
// the tree's decline words stand only in the files the inventory names.
#include "common/com/outcome_places.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/com/wait_ends.h"
#include "common/store/unknown_outcome_row.h"
#include "terminal/receipts/receipt_lines.h"
#include "terminal/shell/answer_display.h"
#include "terminal/shell/echeck_process.h"
#include "terminal/shell/result_file.h"
#include "tests/support/build_dir.h"
#include "tests/terminal/shell/decline_words.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;

// Compared with the table's walkedBy to pick the rows this program walks. It has to match the
// suite and name of the test below, and the table has to change with it.
constexpr const char* kPlacesTest = "OutcomePlacesTest.EveryPlaceTellsEveryOutcomeInTheTablesWords";

// An answer as the terminal's waiter hands it over, and the outcome it means.
struct TSample {
  // Says in a failure which answer was being shown; it is used for the trace only.
  std::string name;
  // What the answer means. The probes work the outcome out again from the code and description and
  // compare it with this one.
  TOutcome outcome;
  bool approved = false;
  std::string code, description;
};

// Takes its answers from the two tables, so a new row in either is walked through every place
// without a change here.
std::vector<TSample> Samples() {
  std::vector<TSample> samples;
  for (const TOutcomeWords& row : OutcomeWordsTable()) {
    if (row.outcome == TOutcome::Approved) {
      // An approval carries its approval code as the description too, as the probes pass the
      // description on to the approved messages.
      samples.push_back({row.name, row.outcome, true, "A1B2C3", "A1B2C3"});
    } else if (*row.note == '\0') {
      // A row without a note is a plain decline: the text has nothing after it that would change
      // its meaning.
      samples.push_back({row.name, row.outcome, false, "05", "DECLINED"});
    } else {
      // The note follows the error text, and a reversal note follows that after a semicolon: "H32
      // Connection Timed out - note; reversal note". The outcome has to be recognised from these
      // words, as the code is H32 for all such rows.
      std::string text = std::string("H32 Connection Timed out - ") + row.note;
      if (*row.reversalNote != '\0') text += std::string("; ") + row.reversalNote;
      samples.push_back({row.name, row.outcome, false, "H32", text});
    }
  }
  // The terminal ended these waits itself, so there is no code and the description alone must tell
  // the outcome.
  for (const TWaitEnd& end : WaitEndsTable()) {
    samples.push_back({std::string("the wait's end \"") + end.description + "\"", end.outcome, false, "",
                       end.description});
  }
  // Here the description is put together by WithOutcomeUnknown, so this answer is none of the rows
  // of the two tables.
  samples.push_back({"a time-out after the server took the request", TOutcome::Unknown, false, "",
                     WithOutcomeUnknown(kTransactionTimeOut)});
  return samples;
}

using testing::IsWordCharacter;
using testing::TellsADecline;

using TTexts = std::vector<std::string>;

// The clerk's first sentence of an answer: the outcome's on the page
// (`pageWords`), or the terminal's own cause of a wait it ended.
std::string FirstSentence(const TSample& s, const char* pageWords) {
  // Null means that the description is not one of the wait's own ends; then the page's words for
  // the outcome are expected.
  const char* cause = WaitEndClerkText(s.description);
  return cause != nullptr ? cause : pageWords;
}

Rcpt_Data CardReceipt() {
  Rcpt_Data receipt;
  receipt.TranType = "Purchase";
  receipt.CardNumber = "4111111111111111";
  receipt.Approval = "A1B2C3";
  receipt.Amount = "10.00";
  return receipt;
}

// What each place of the terminal shows or writes for one answer, by the
// place's name in the inventory.
std::map<std::string, std::function<TTexts(const TSample&)>> Probes() {
  // The keys must equal the names in the inventory letter for letter. Each probe checks what is
  // particular to its place and returns the texts shown or written, which the walking test then
  // searches for a decline.
  std::map<std::string, std::function<TTexts(const TSample&)>> probes;
  probes["the clerk's box on a card, debit or check page"] = [](const TSample& s) -> TTexts {
    if (s.approved) return {CardApprovedMessage(AnswerValuesOf({}, s.description, "", ""), true)};
    // The box is given only the description and the code, never the outcome, so the check below
    // proves that the outcome can be read back from them.
    const TRefusalBox box = RefusalBox(s.description, s.code);
    EXPECT_EQ(box.outcome, s.outcome);
    EXPECT_TRUE(box.text.starts_with(FirstSentence(s, WordsOf(s.outcome).clerk))) << box.text;
    return {box.text};
  };
  probes["the clerk's box on a gift page"] = [](const TSample& s) -> TTexts {
    if (s.approved) return {GiftApprovedMessage(s.description)};
    // The gift page has its own words, so the same answer is expected to begin with giftClerk
    // instead of clerk.
    const TRefusalBox box = RefusalBox(s.description, s.code, TClerkPage::Gift);
    EXPECT_EQ(box.outcome, s.outcome);
    EXPECT_TRUE(box.text.starts_with(FirstSentence(s, WordsOf(s.outcome).giftClerk))) << box.text;
    return {box.text};
  };
  probes["the customer display of the PIN pad"] = [](const TSample& s) -> TTexts {
    // The display depends on the outcome alone, so the refusal's outcome is first worked out as
    // the clerk's box does it.
    return {CustomerDisplayText(s.approved ? TOutcome::Approved : RefusalBox(s.description, s.code).outcome)};
  };
  // The window prints it for an approval only (TerminalProcessTest shows a
  // refusal printing nothing).
  probes["the card and gift receipt, printed for an approval only"] = [](const TSample& s) -> TTexts {
    // An empty list means that the place shows nothing for this answer, and the caller then has
    // nothing to search.
    if (!s.approved) return {};
    return CardReceiptLines(CardReceipt(), false, {}, LocalDateTime{});
  };
  probes["the e-check page's boxes: the verification, the override and the void"] = [](const TSample& s) -> TTexts {
    if (s.approved) return {};
    return {RefusalBox(s.description, "").text, ECheckVoidErrorText(s.description)};
  };
  probes["the e-check receipt"] = [](const TSample& s) -> TTexts {
    // The code is left empty on purpose: on this page the outcome has to come from the
    // description, for "DECLINED" as for every note.
    const TOutcome outcome = s.approved ? TOutcome::Approved : OutcomeOf(false, "", s.description);
    EXPECT_EQ(outcome, s.outcome);
    TTexts texts;
    // Each kind has its own heading, so all three receipts are made and their lines are searched
    // together.
    for (const char kind : {'S', 'O', 'V'}) {
      Rcpt_Data receipt;
      receipt.IsCheck = true;
      receipt.CheckResult = ECheckReceiptHeading(outcome, kind);
      receipt.CheckNote = "?";
      if (outcome == TOutcome::NotSent || outcome == TOutcome::TakenBack) {
        EXPECT_EQ(receipt.CheckResult, outcome == TOutcome::NotSent ? "NOT SENT" : "TAKEN BACK");
      } else if (outcome != TOutcome::Approved && outcome != TOutcome::Declined) {
        EXPECT_EQ(receipt.CheckResult, "OUTCOME UNKNOWN");
      }
      const TTexts lines = ECheckReceiptLines(receipt, false, {});
      texts.insert(texts.end(), lines.begin(), lines.end());
    }
    return texts;
  };
  probes["the settlement page's box: batch balance, force balance, totals review, gift close, e-check deposit"] =
      [](const TSample& s) -> TTexts {
    if (s.approved) return {};
    const TRefusalBox box = BatchRefusalBox(s.description);
    EXPECT_EQ(box.outcome, s.outcome);
    EXPECT_TRUE(box.text.starts_with(FirstSentence(s, WordsOf(s.outcome).batchClerk))) << box.text;
    // The totals review has a box of its own, so the same answer is checked a second time with its
    // words.
    const TRefusalBox review = ReviewRefusalBox(s.description);
    EXPECT_EQ(review.outcome, s.outcome);
    // Few words are needed twice: where the table leaves reviewClerk empty, the review is expected
    // to begin with the batch's words.
    const char* reviewWords = *WordsOf(s.outcome).reviewClerk != '\0' ? WordsOf(s.outcome).reviewClerk
                                                                      : WordsOf(s.outcome).batchClerk;
    EXPECT_TRUE(review.text.starts_with(FirstSentence(s, reviewWords))) << review.text;
    // The second box is given a text that itself says Declined. For an outcome that is no decline,
    // the caller's search fails if that text gets into the box.
    return {box.text, BatchRefusalBox(s.description, "Force Settlement Declined.").text, review.text};
  };
  probes["the auto-close result file"] = [](const TSample& s) {
    TTexts texts;
    // The lines for a transaction that was not completed take no argument, so they are the same
    // whatever the reason was.
    for (const auto& [name, value] : s.approved ? CompletedResultLines(CardReceipt()) : NotCompletedResultLines()) {
      texts.push_back(name + "=" + value);
    }
    return texts;
  };
  probes["the state of a stored row of unknown outcome in the look-ups and the reports"] = [](const TSample& s) -> TTexts {
    // Only a row whose outcome is open has a state to name; these three outcomes are skipped.
    if (s.outcome == TOutcome::Approved || s.outcome == TOutcome::Declined || s.outcome == TOutcome::NotSent) return {};
    return {UnknownOutcomeStateName(UnknownOutcomeState("OUTCOME UNKNOWN - " + s.description))};
  };
  return probes;
}

TEST(OutcomePlacesTest, EveryPlaceTellsEveryOutcomeInTheTablesWords) {
  auto probes = Probes();
  // The places walked so far, compared with the probes at the end. Together with the count below,
  // it makes the inventory and the probes match in both directions.
  std::set<std::string> walked;
  const std::vector<TSample> samples = Samples();
  for (const TOutcomePlace& place : OutcomePlacesTable()) {
    SCOPED_TRACE(place.name);
    if (std::string(place.walkedBy) != kPlacesTest) continue;  // walked by its own program's tests
    // Has to come before the look-up with []: for a name without a probe that would add an empty
    // function, and calling it throws.
    ASSERT_EQ(probes.count(place.name), 1u) << "a place of the terminal without its walk";
    walked.insert(place.name);
    for (const TSample& sample : samples) {
      SCOPED_TRACE(sample.name);
      const TTexts texts = probes[place.name](sample);
      // Left only after the probe has run, because the probe's own checks hold for these two
      // outcomes as well. An approval has other checks, and a decline may say so.
      if (sample.outcome == TOutcome::Approved || sample.outcome == TOutcome::Declined) continue;
      for (const std::string& text : texts) EXPECT_FALSE(TellsADecline(text, true)) << text;
    }
  }
  // A probe whose name was changed, or whose row was taken out of the table, would otherwise sit
  // here and never run.
  for (const auto& [name, probe] : probes) EXPECT_EQ(walked.count(name), 1u) << name << ": a walk without its row";
}

// A row's program, name and walk are given; no place is listed twice.
TEST(OutcomePlacesTest, EveryRowNamesItsProgramAndItsWalk) {
  std::set<std::string> names;
  for (const TOutcomePlace& place : OutcomePlacesTable()) {
    EXPECT_NE(*place.program, '\0') << place.name;
    EXPECT_NE(*place.walkedBy, '\0') << place.name;
    // The insertion reports false for a name that is there already, which is how a place listed
    // twice is found.
    EXPECT_TRUE(names.insert(place.name).second) << place.name;
  }
  for (const char* program : {"Quorlen", "QorlnSrv", "QVAPNotCaptured"}) {
    EXPECT_TRUE(std::any_of(OutcomePlacesTable().begin(), OutcomePlacesTable().end(),
                            [&](const TOutcomePlace& place) { return std::string(place.program) == program; }))
        << program;
  }
}

// A walk named as a test ("Suite.Name") is a test of the tree, so a row of
// another program's place cannot name a walk that was renamed or never written.
TEST(OutcomePlacesTest, EveryWalkNamedAsATestIsATestOfTheTree) {
  // All test sources in one string, since it only matters that a test exists and not in which
  // file.
  std::string tests;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(testing::SourceDir()) / "tests")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    tests += bytes.str();
  }
  for (const TOutcomePlace& place : OutcomePlacesTable()) {
    for (const std::string walk : {place.walkedBy, place.formWalk}) {
      const std::size_t dot = walk.find('.');
      // A walk with a space is a description in words, and one without a dot, the empty one
      // included, names no test; both are passed over.
      if (walk.find(' ') != std::string::npos || dot == std::string::npos) continue;
      // "Suite.Name" becomes "Suite, Name)", the end of the macro's line, so it matches TEST and
      // TEST_F alike. The closing bracket keeps a name from matching a longer one that begins with
      // it.
      const std::string definition = walk.substr(0, dot) + ", " + walk.substr(dot + 1) + ")";
      EXPECT_NE(tests.find(definition), std::string::npos) << place.name << ": no test " << walk;
    }
  }
}

// The text of every string literal of a C++ source, comments left out.
std::vector<std::string> StringLiterals(const std::string& source) {
  std::vector<std::string> literals;
  std::size_t i = 0;
  while (i < source.size()) {
    // Comments are tried before quotes, so a quotation mark in a comment opens nothing. Slashes
    // inside a literal are not seen here, because the branches below take a literal in one step.
    if (source.compare(i, 2, "//") == 0) {
      i = source.find('\n', i);
      if (i == std::string::npos) break;
    } else if (source.compare(i, 2, "/*") == 0) {
      i = source.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (source.compare(i, 2, "R\"") == 0 && (i == 0 || !IsWordCharacter(source[i - 1]))) {
      const std::size_t open = source.find('(', i);
      if (open == std::string::npos) break;
      // The closing mark repeats what stands between the quote and the bracket: R"x(Declined.)x"
      // closes at )x", and the text kept is "Declined."
      const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
      const std::size_t end = source.find(close, open);
      if (end == std::string::npos) break;
      literals.push_back(source.substr(open + 1, end - open - 1));
      i = end + close.size();
    } else if (source[i] == '"' || source[i] == '\'') {
      const char quote = source[i];
      std::string text;
      for (++i; i < source.size() && source[i] != quote; ++i) {
        // Steps over the backslash and takes the next character as text, so that \" does not end
        // the literal.
        if (source[i] == '\\' && i + 1 < source.size()) ++i;
        text += source[i];
      }
      // Moves past the closing quote; otherwise it would be read as the opening of the next
      // literal.
      ++i;
      if (quote == '"') literals.push_back(text);
    } else {
      ++i;
    }
  }
  return literals;
}

// The files below `root`'s program folders whose string literals tell a
// decline, from the root ("terminal/shell/pin_pad_texts.h").
std::set<std::string> FilesWithDeclineWords(const fs::path& root) {
  std::set<std::string> files;
  for (const char* folder : {"platform", "common", "linkservers", "server", "KDRCom", "FZCom", "terminal", "tools"}) {
    // A folder that is not there is skipped, which lets the planted tree below hold nothing but
    // terminal.
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      const std::vector<std::string> literals = StringLiterals(bytes.str());
      if (std::any_of(literals.begin(), literals.end(), [](const std::string& text) { return TellsADecline(text); })) {
        // Written from the root and with forward slashes, the form in which the inventory names
        // its files.
        files.insert(fs::relative(entry.path(), root).generic_string());
      }
    }
  }
  return files;
}

std::set<std::string> InventoryFiles() {
  std::set<std::string> files;
  for (const TOutcomePlace& place : OutcomePlacesTable()) {
    // One row may name several files with spaces between them. A file named by several rows is
    // kept once.
    std::istringstream names(place.files);
    for (std::string name; names >> name;) files.insert(name);
  }
  return files;
}

TEST(OutcomePlacesTest, DeclineWordsStandOnlyInTheFilesOfThePlaces) {
  const fs::path root = testing::SourceDir();
  // Since missing folders are skipped in silence, a wrong root would find no decline words and
  // pass; this stops the test first.
  ASSERT_TRUE(fs::is_directory(root / "common" / "com")) << root;
  const std::set<std::string> named = InventoryFiles();
  // The reverse check: a file that was moved or deleted must not stay in the inventory.
  for (const std::string& file : named) EXPECT_TRUE(fs::is_regular_file(root / file)) << file << ": named, not there";
  for (const std::string& file : FilesWithDeclineWords(root)) {
    // Works one way only: a named file without decline words is accepted, a file with them that is
    // not named is not.
    EXPECT_EQ(named.count(file), 1u) << file << " tells a decline, and no place of common/com/outcome_places.cpp names it";
  }
}

// The check finds a decline planted in a literal of a file no place names,
// whatever the literal's form, and not one in a comment or a longer word.
TEST(OutcomePlacesTest, APlantedDeclineIsFound) {
  // The process number keeps two runs at the same time out of each other's folder; the removal
  // below clears what an earlier run with that number left.
  const fs::path root = fs::temp_directory_path() / ("outcome-places-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "terminal" / "shell");
  const std::map<std::string, std::string> planted = {
      {"terminal/shell/plain.cpp", "const char* k = \"Transaction Declined\";\n"},
      {"terminal/shell/capitals.h", "auto k = \"  DECLINE\";\n"},
      {"terminal/shell/raw.cpp", "auto k = R\"x(Declined.)x\";\n"},
      {"terminal/shell/escaped.cpp", "auto k = \"a \\\"quote\\\" then Declined:  \";\n"},
      {"terminal/shell/comment.cpp", "// \"Declined\"\n/* \"DECLINE\" */ auto k = \"fine\";\n"},
      {"terminal/shell/words.cpp", "auto k = \"FieldDeclinedCount\"; auto j = \"undeclinable\";\n"},
      // However spelt: any case, inside a sentence.
      {"terminal/shell/sentence.cpp", "auto j = \"The card was declined until checked\";\n"},
      {"terminal/shell/title.cpp", "auto j = \"Decline\";\n"},
      {"terminal/shell/mixed.cpp", "auto j = \"the host DeClInEs it\";\n"},
      {"terminal/shell/comment_sentence.cpp", "// the card was declined\nauto k = \"fine\"; /* Decline */\n"},
  };
  // The stream is a temporary, so each file is written out and closed at the end of its statement,
  // before the scan reads it.
  for (const auto& [name, text] : planted) std::ofstream(root / name) << text;
  // Seven of the ten files are found. The two with the word in comments only and the one with it
  // inside longer words stay out.
  EXPECT_EQ(FilesWithDeclineWords(root),
            (std::set<std::string>{"terminal/shell/capitals.h", "terminal/shell/escaped.cpp", "terminal/shell/mixed.cpp",
                                   "terminal/shell/plain.cpp", "terminal/shell/raw.cpp", "terminal/shell/sentence.cpp",
                                   "terminal/shell/title.cpp"}));
  fs::remove_all(root);
}

}  // namespace
}  // namespace quorlen
