// The one masker of every log: every run of digits long enough to be a card
// number shows only its last four, whatever the text, and no logged text is
// longer than its bound; a log written whole stops at its file's bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/logged_text.h"

namespace quorlen {
namespace {

// Kept apart from the literals around it because a hex escape takes in every hex digit that
// follows: "\x1c2026" would be one overlong escape, not a separator and a date.
const std::string kFS = "\x1c";

// The mask is as long as the run it covers, so a frame keeps its layout. The rows fix the
// threshold between 11 digits, left alone, and 12, masked. A separator ends a run: 1500, 20261216
// and 2500 hold 16 digits together but stay readable. The 20 digits after the = of track 2 become
// 16 X and 5678.
TEST(MaskedLogTextTest, EveryRunOfDigitsOfACardsLengthIsMaskedWhateverTheFrame) {
  struct Case {
    const char* name;
    std::string text, shown;
  };
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"no digits", "ENQ RECEIVED...", "ENQ RECEIVED..."},
      {"a card of a brand", "4111111111111111", "XXXXXXXXXXXX1111"},
      {"a gift card that passes no card check", "6035710000001234", "XXXXXXXXXXXX1234"},
      {"twelve digits", "123456789012", "XXXXXXXX9012"},
      {"nineteen digits", "6000123412341234567", "XXXXXXXXXXXXXXX4567"},
      {"eleven digits stay", "12345678901", "12345678901"},
      {"amounts and dates stay", "1500" + kFS + "20261216" + kFS + "2500-", "1500" + kFS + "20261216" + kFS + "2500-"},
      {"behind an entry letter", "S6035710000001234" + kFS, "SXXXXXXXXXXXX1234" + kFS},
      {"two accounts of one frame", "K7000111122223333" + kFS + "6035710000001234",
       "KXXXXXXXXXXXX3333" + kFS + "XXXXXXXXXXXX1234"},
      {"track 2", "4111111111111111=25121011000012345678", "XXXXXXXXXXXX1111=XXXXXXXXXXXXXXXX5678"},
      {"track 1", "B4111111111111111^DOE/JOHN^2512101000000", "BXXXXXXXXXXXX1111^DOE/JOHN^XXXXXXXXX0000"},
      {"a NUL before and after", std::string("\0", 1) + "4111111111111111" + std::string("\0", 1),
       std::string("\0", 1) + "XXXXXXXXXXXX1111" + std::string("\0", 1)},
      {"a text already masked", "XXXXXXXXXXXX1234", "XXXXXXXXXXXX1234"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskedLogText(c.text), c.shown) << c.name;
}

TEST(MaskedLogTextTest, AnOversizeTextIsCutWithItsSizeAndNoNumberShowsAtTheCut) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::string card = "6035710000001234";
  // The card across the cut starts six bytes before the limit, so a cut made before the masking
  // would leave 603571, a run too short to be masked. The card ending at the cut is followed by a
  // 5, which makes the text one byte too long.
  const std::vector<Case> cases = {
      {"letters", std::string(5000, 'A')},
      {"four mebibytes of digits", std::string(std::size_t{4} << 20, '9')},
      {"a card across the cut", std::string(kLoggedTextLimit - 6, 'A') + card + std::string(100, 'B')},
      {"a card ending at the cut", std::string(kLoggedTextLimit - card.size(), 'A') + card + "5"},
      {"frames of cards", [&] {
         // A frame is 1 + 16 + 1 = 18 bytes, so the loop stops after 556 of them, at 10008 bytes.
         std::string text;
         while (text.size() < 10000) text += "S" + card + kFS;
         return text;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = MaskedLogText(c.text);
    // The bound holds for the head; the 32 bytes leave room for the note, which takes 19 for "...
    // (4194304 bytes)".
    EXPECT_LE(shown.size(), kLoggedTextLimit + 32);
    EXPECT_TRUE(shown.ends_with("... (" + std::to_string(c.text.size()) + " bytes)")) << shown.substr(shown.size() - 40);
    // Not even the issuer's part of a number is left.
    EXPECT_EQ(shown.find("603571"), std::string::npos);
    // Six nines in a row are more than the four digits a masked run may show.
    EXPECT_EQ(shown.find("999999"), std::string::npos);
  }
  // Up to the bound a text is whole.
  const std::string whole(kLoggedTextLimit, 'A');
  EXPECT_EQ(MaskedLogText(whole), whole);
}

// Nothing is masked here, only cut: the nines stay. The bound counts the head alone, so ten nines
// under a bound of 4 give four nines and then the note with the full size.
TEST(BoundedLogTextTest, AValueOverItsBoundKeepsItsHeadAndSaysItsSize) {
  EXPECT_EQ(BoundedLogText("short"), "short");
  EXPECT_EQ(BoundedLogText(std::string(10, '9'), 4), "9999... (10 bytes)");
  const std::string amount(std::size_t{4} << 20, '9');
  EXPECT_EQ(BoundedLogText(amount, kLoggedValueLimit), std::string(kLoggedValueLimit, '9') + "... (4194304 bytes)");
  EXPECT_EQ(BoundedLogText(amount).size(), kLoggedTextLimit + std::string("... (4194304 bytes)").size());
}

TEST(LoggedFileTextTest, ALogWrittenWholeIsMaskedLineByLineAndStopsAtItsBound) {
  const std::vector<std::string> few = {"ParseText:  4111111111111111 , 10.00", ""};
  EXPECT_EQ(LoggedFileText(TLogSink::ConversionErrors, few), "ParseText:  XXXXXXXXXXXX1111 , 10.00\r\n\r\n");
  // Lines of the line bound until past the file's bound.
  const std::uintmax_t fileLimit = LogSinkRule(TLogSink::ConversionErrors).fileLimit;
  // Ten lines more than fill the file's bound, so some must be left out.
  const std::vector<std::string> many(fileLimit / kLoggedTextLimit + 10, std::string(kLoggedTextLimit, 'A'));
  const std::string text = LoggedFileText(TLogSink::ConversionErrors, many);
  EXPECT_LE(text.size(), fileLimit + 64);
  // A kept line takes the limit plus two bytes for its \r\n. The closing note is shorter than a
  // line, so the whole-number division drops it and leaves the count of lines kept.
  const std::size_t kept = text.size() / (kLoggedTextLimit + 2);
  EXPECT_TRUE(text.ends_with("... (" + std::to_string(many.size() - kept) + " more lines not kept)\r\n"))
      << text.substr(text.size() - 60);
}

}  // namespace
}  // namespace quorlen
