// What the start reads back of an offline spell's keeping, from files of the
// group's folders: the note of the offline line being kept, and the names of
// the server's own replays. Each is taken only as the server writes it;
// anything else is no note and no replay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/intake/replay_folder.h"
#include "server/processing/offline_line_keeping.h"

namespace quorlen {
namespace {

const std::string kKey = "abc-Def-ghij-k";

TEST(OfflineLineNoteTest, ANoteAsTheServerWritesItIsReadBack) {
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
  const std::string whole = WrittenOfflineLineNote({kKey, 12, 345});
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
  for (std::size_t field = 0; field < 3; ++field) {
    std::string nul = whole;
    std::size_t at = 0;
    for (std::size_t k = 0; k < field; ++k) at = nul.find('\t', at) + 1;
    nul.insert(at + 1, 1, '\0');
    cases.emplace_back("a NUL in field " + std::to_string(field + 1), nul);
  }
  for (const auto& [name, bytes] : cases) {
    TOfflineLineNote read;
    EXPECT_FALSE(ReadableOfflineLineNote(bytes, read)) << name;
  }
}

TEST(ReplayFileNameTest, OnlyAPlainNameOfTheFolderIsAReplay) {
  struct TCase {
    std::string name;
    bool replay;
  };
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
