// What the start reads back of an offline spell's keeping, from files of the
// group's folders: the note of the offline line being kept, and the names of
// the server's own replays. Each is taken only as the server writes it;
// anything else is no note and no replay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/intake/replay_folder.h"
#include "server/processing/offline_line_keeping.h"
#include "server/processing/unkept_lines_note.h"

namespace quorlen {
namespace {

// Letters and dashes alone, ending in a dash and one letter: both kinds of note tested here take
// this key.
const std::string kKey = "abc-Def-ghij-k";

TEST(OfflineLineNoteTest, ANoteAsTheServerWritesItIsReadBack) {
  // The numbers reach past 32 bits (4294967296 is 2 to the 32nd) and up to the largest 64-bit
  // value, so a reader that narrows either one fails here. The key "a" shows that this note needs
  // no dash in its key.
  const TOfflineLineNote cases[] = {
      {kKey, 0, 0},
      {kKey, 7, 14695981039346656037ull},
      {"a", 4294967296ull, 18446744073709551615ull},
  };
  for (const TOfflineLineNote& written : cases) {
    TOfflineLineNote read;
    ASSERT_TRUE(ReadableOfflineLineNote(WrittenOfflineLineNote(written), read)) << WrittenOfflineLineNote(written);
    EXPECT_EQ(read.lineKey, written.lineKey);
    EXPECT_EQ(read.linesBefore, written.linesBefore);
    EXPECT_EQ(read.recordDigest, written.recordDigest);
  }
}

TEST(OfflineLineNoteTest, ANoteNotAsTheServerWritesItIsNoNote) {
  // The digest 345 is 159 in hexadecimal, and the cases below spell it with sixteen digits,
  // 0000000000000159.
  const std::string whole = WrittenOfflineLineNote({kKey, 12, 345});
  // Forty nines overflow 64 bits, whose largest value has twenty digits. The digest with a sign
  // still has sixteen characters, so a check of its length alone would let it through.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"no line end", whole.substr(0, whole.size() - 1)},
      {"cut in its key", whole.substr(0, 5)},
      {"cut after its key", kKey + "\t"},
      {"no digest", kKey + "\t12\n"},
      {"a fourth field", kKey + "\t12\t0000000000000159\t6\n"},
      {"no key", "\t12\t0000000000000159\n"},
      {"a key with a blank", "abc def\t12\t0000000000000159\n"},
      {"a key with a slash", "abc/def\t12\t0000000000000159\n"},
      {"a count with a sign", kKey + "\t+12\t0000000000000159\n"},
      {"a negative count", kKey + "\t-12\t0000000000000159\n"},
      {"a count of letters", kKey + "\t12x\t0000000000000159\n"},
      {"a count beyond any", kKey + "\t" + std::string(40, '9') + "\t0000000000000159\n"},
      {"a digest beyond any", kKey + "\t12\t" + std::string(40, '9') + "\n"},
      {"a digest cut", kKey + "\t12\t00000000000159\n"},
      {"a digest in decimal", kKey + "\t12\t345\n"},
      {"a digest with a sign", kKey + "\t12\t-000000000000159\n"},
      {"two lines", whole + whole},
      {"a line end of two bytes", kKey + "\t12\t0000000000000159\r\n"},
      {"oversize", std::string(8192, 'a') + "\t1\t2\n"},
  };
  // A NUL goes one byte into each of the three fields, where a reader that stops at a NUL would
  // see a shorter field.
  for (std::size_t field = 0; field < 3; ++field) {
    std::string nul = whole;
    std::size_t at = 0;
    // Steps past one tab for each field skipped. The key has 14 characters, so the fields start at
    // 0, 15 and 18.
    for (std::size_t k = 0; k < field; ++k) at = nul.find('\t', at) + 1;
    nul.insert(at + 1, 1, '\0');
    cases.emplace_back("a NUL in field " + std::to_string(field + 1), nul);
  }
  for (const auto& [name, bytes] : cases) {
    TOfflineLineNote read;
    EXPECT_FALSE(ReadableOfflineLineNote(bytes, read)) << name;
  }
}

// The note of a replay's lines put in the offline file: one entry a line.
TEST(UnkeptLinesNoteTest, ANoteAsTheServerWritesItIsReadBack) {
  // The keys of one entry share all but the part after their last dash, as in ghij-k, ghij-l and
  // ghij-ba. The last case has two entries and so checks that both lines come back in order.
  const std::vector<std::vector<TUnkeptLinesEntry>> cases = {
      {{{kKey}, 0, false}},
      {{{"abc-Def-ghij-k", "abc-Def-ghij-l", "abc-Def-ghij-ba"}, 17, false}},
      {{{kKey}, 0, true}, {{"x-y-b", "x-y-c"}, 4294967296ull, false}},
  };
  for (const std::vector<TUnkeptLinesEntry>& written : cases) {
    const std::string bytes = WrittenUnkeptLinesNote(written);
    std::vector<TUnkeptLinesEntry> read;
    ASSERT_TRUE(ReadableUnkeptLinesNote(bytes, read)) << bytes;
    // Stops the test on a wrong count, since the loop below indexes both lists by the size read.
    ASSERT_EQ(read.size(), written.size()) << bytes;
    for (std::size_t k = 0; k < read.size(); ++k) {
      EXPECT_EQ(read[k].keys, written[k].keys) << bytes;
      EXPECT_EQ(read[k].kept, written[k].kept) << bytes;
      // An entry marked kept has no count to compare: the word stands in the field where another
      // entry has its count.
      if (!written[k].kept) EXPECT_EQ(read[k].linesBefore, written[k].linesBefore) << bytes;
    }
  }
}

TEST(UnkeptLinesNoteTest, ANoteNotAsTheServerWritesItIsNoNote) {
  // Two keys of one request, alike up to the last dash; "keys of two requests" below differs from
  // this just before that dash and is refused.
  const std::string whole = WrittenUnkeptLinesNote({{{"abc-Def-k", "abc-Def-l"}, 12, false}});
  // The oversize case is 9 MiB of letters with a line letter and a count, well formed but for its
  // length. Two blanks between keys count as an empty key, and a blank line after a good one
  // spoils the whole note.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"no line end", whole.substr(0, whole.size() - 1)},
      {"cut in its keys", whole.substr(0, 5)},
      {"cut after its keys", "abc-Def-k abc-Def-l\t"},
      {"no count", "abc-Def-k\n"},
      {"a third field", "abc-Def-k\t12\t3\n"},
      {"no key", "\t12\n"},
      {"an empty key", "abc-Def-k  abc-Def-l\t12\n"},
      {"a blank at the end of the keys", "abc-Def-k \t12\n"},
      {"a key with a slash", "abc/Def-k\t12\n"},
      {"a key with a digit", "abc-Def-k1\t12\n"},
      {"a key without its line", "abcDef\t12\n"},
      {"a key ending in a dash", "abc-Def-\t12\n"},
      {"keys of two requests", "abc-Def-k abc-Deg-l\t12\n"},
      {"a count with a sign", "abc-Def-k\t+12\n"},
      {"a negative count", "abc-Def-k\t-12\n"},
      {"a count of letters", "abc-Def-k\t12x\n"},
      {"another word than kept", "abc-Def-k\tKEPT\n"},
      {"a count beyond any", "abc-Def-k\t" + std::string(40, '9') + "\n"},
      {"an empty line", whole + "\n"},
      {"a line end of two bytes", "abc-Def-k\t12\r\n"},
      {"oversize", std::string(9u << 20, 'a') + "-b\t1\n"},
  };
  // The tab stands at 19, after two keys of nine characters and their blank, so the NUL goes in at
  // 1, inside the first key, and at 20, before the count.
  for (const std::size_t at : {std::size_t{1}, whole.find('\t') + 1}) {
    std::string nul = whole;
    nul.insert(at, 1, '\0');
    cases.emplace_back("a NUL at " + std::to_string(at), nul);
  }
  for (const auto& [name, bytes] : cases) {
    std::vector<TUnkeptLinesEntry> read;
    EXPECT_FALSE(ReadableUnkeptLinesNote(bytes, read)) << name;
  }
}

TEST(ReplayFileNameTest, OnlyAPlainNameOfTheFolderIsAReplay) {
  struct TCase {
    std::string name;
    bool replay;
  };
  // A name of 255 characters is taken and one of 256 refused. The name with a NUL is built with
  // its length, 12, because without it the string would end at "off" and test another name.
  const TCase cases[] = {
      {"offline.req", true},
      {"OFFLINE.REQ", true},
      {"Store 2 spell.req", true},
      {std::string(255, 'a'), true},
      {"", false},
      {std::string(256, 'a'), false},
      {".offline.req", false},
      {"..", false},
      {"../Transactions/Merchant1/sale.req", false},
      {"/etc/passwd", false},
      {"a\\b.req", false},
      {std::string("off\0line.req", 12), false},
      {"off\rline.req", false},
      {"off\x7fline.req", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsReplayFileName(c.name), c.replay) << c.name;
}

}  // namespace
}  // namespace quorlen
