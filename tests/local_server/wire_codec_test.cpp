// The layer's message encoding: values cross whole, and a short or garbled
// message reads as a failure.
#include <gtest/gtest.h>

#include "platform/local_server/wire_codec.h"

namespace quorlen::testing {
namespace {

TEST(WireCodecTest, ValuesRoundTripAndRepliesCarryOnlyOutValues) {
  // The capital letters mark the out values: with the last argument true, only entries 2 and 3
  // cross.
  const std::string kinds = "itIT";
  TCallValues values(4);
  // Written as a subtraction because 2147483648 does not fit an int.
  values[0].integer = -2147483647 - 1;
  // The explicit length keeps the zero byte inside the text, which a plain literal would end at.
  values[1].text = std::string("a\0b\xff", 4);
  values[2].integer = 2147483647;
  values[3].text = "out";
  TWireWriter all;
  all.PutValues(kinds, values, false);
  TCallValues read;
  TWireReader reader(all.Bytes());
  ASSERT_TRUE(reader.GetValues(kinds, read, false));
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(read[0].integer, values[0].integer);
  EXPECT_EQ(read[1].text, values[1].text);
  EXPECT_EQ(read[2].integer, values[2].integer);
  EXPECT_EQ(read[3].text, values[3].text);

  TWireWriter outs;
  outs.PutValues(kinds, values, true);
  TCallValues kept(4);
  // A reply must leave in values as the caller had them.
  kept[1].text = "in only";
  TWireReader outReader(outs.Bytes());
  ASSERT_TRUE(outReader.GetValues(kinds, kept, true));
  EXPECT_EQ(kept[1].text, "in only");
  EXPECT_EQ(kept[2].integer, 2147483647);
  EXPECT_EQ(kept[3].text, "out");
}

TEST(WireCodecTest, ShortMessagesFail) {
  TWireWriter writer;
  writer.PutText("hello");
  const std::string bytes = writer.Bytes();
  // Tries each cut from 0 bytes to one short of the whole.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    TWireReader reader(std::string_view(bytes).substr(0, length));
    std::string text;
    EXPECT_FALSE(reader.GetText(text)) << length;
  }
  // The literal is split because "abc" would otherwise be read as more hex digits of the last
  // escape.
  TWireReader lying("\xff\xff\xff\xff" "abc");
  std::string text;
  EXPECT_FALSE(lying.GetText(text));
}

}  // namespace
}  // namespace quorlen::testing
