/*
 * Pins the shared constant tables: their sizes, the entries at chosen positions, the order of the
 * transaction codes and the form of the built-in keys. Entries are reached by index, so inserting,
 * removing or merging one would shift the meaning of those after it. The tests read the constants
 * directly and share no state, so they can run in any order.
 */
#include "common/base/qv_constants.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorlen {
namespace {

TEST(QvConstants, RepeatedNamesKeepTheirPositions) {
  // The size is asserted before indexing, because reading entry 32 of a shorter list would run
  // past its end.
  ASSERT_EQ(RightNames.size(), 33u);
  EXPECT_STREQ(RightNames[2], "Setup");
  EXPECT_STREQ(RightNames[5], "Setup");
  EXPECT_STREQ(RightNames[32], "Enable All MIDs at Client");
  // Setup stands at 2 and again at 5, and the lookup returns the first match. Position 5 can
  // therefore be reached only by index.
  EXPECT_EQ(IndexOfConstant(RightNames, "Setup"), 2);

  ASSERT_EQ(HistoryTypeNames.size(), 24u);
  EXPECT_STREQ(HistoryTypeNames[6], "CC Void");
  EXPECT_STREQ(HistoryTypeNames[7], "CC Void");
  EXPECT_STREQ(HistoryTypeNames[8], "CH Verification");
  EXPECT_EQ(IndexOfConstant(HistoryTypeNames, "CC Void"), 6);
  // The lookup is case-sensitive and answers -1 when nothing matches.
  EXPECT_EQ(IndexOfConstant(HistoryTypeNames, "cc void"), -1);
}

TEST(QvConstants, IndexedListsKeepTheirOrder) {
  ASSERT_EQ(CheckVerTypeNames.size(), 11u);
  EXPECT_STREQ(CheckVerTypeNames[0], "None");
  EXPECT_STREQ(CheckVerTypeNames[10], "Tarnwell eCheck");
  ASSERT_EQ(AvsCvv2SupportNames.size(), 3u);
  EXPECT_EQ(std::string(AvsCvv2SupportNames[2]), "AVS & CVC\\CVV2");
  // The literal above spells one backslash as two, so this makes sure the stored text does not
  // hold a doubled one.
  EXPECT_EQ(std::string_view(AvsCvv2SupportNames[2]).find("\\\\"), std::string_view::npos);
  EXPECT_EQ(ValidBankIds.size(), 9u);
  EXPECT_STREQ(ValidBankIds[1], "025600");  // leading zero kept
  EXPECT_EQ(QvRequestCodes.size(), 16u);
  EXPECT_EQ(IcvRequestCodes.size(), 21u);
  EXPECT_EQ(GiftRequestCodes.size(), 14u);
  EXPECT_EQ(GiftTypeNames.size(), 15u);
  EXPECT_EQ(EfsMethodNames.size(), 30u);
  EXPECT_STREQ(EfsMethodNames[29], "GetProcessorTotals");
  EXPECT_EQ(PageCaptions.size(), 9u);
  EXPECT_EQ(AnswerValueNames.size(), 9u);
  EXPECT_STREQ(AnswerValueNames[5], "CVRESULT");
}

TEST(QvConstants, TranCodesAscendWithoutLeadingZeros) {
  ASSERT_EQ(TranCodeTexts.size(), 55u);
  EXPECT_STREQ(TranCodeTexts[0], "1");
  EXPECT_STREQ(TranCodeTexts[54], "999");
  for (std::size_t i = 0; i < TranCodeTexts.size(); ++i) {
    EXPECT_NE(TranCodeTexts[i][0], '0') << i;
    if (i > 0) {
      // The codes are compared as numbers, because as text "10" would sort before "2".
      EXPECT_LT(std::stoi(TranCodeTexts[i - 1]), std::stoi(TranCodeTexts[i])) << i;
    }
  }
}

TEST(QvConstants, EotIsOneCharacter) {
  // Comparing whole strings also checks the length, so an escape stored as several visible
  // characters would fail.
  EXPECT_EQ(std::string(EotText), std::string(1, '\x04'));
}

// The key defaults have to survive a trip through the keys file unchanged.
TEST(QvConstants, BuiltInKeysHaveTheirFixedForms) {
  const std::string_view hex = builtin_keys::DefaultKeyScrambled;
  EXPECT_EQ(hex.size(), 88u);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string_view::npos);
  for (std::string_view key : {std::string_view(builtin_keys::ScrambleHexKey),
                               std::string_view(builtin_keys::RecordScrambleKey),
                               std::string_view(builtin_keys::UserScrambleKey),
                               std::string_view(builtin_keys::LocalServerPassPhrase)}) {
    // Allows only visible ASCII. A byte above 0x7f fails one of the two checks whether char is
    // signed or not.
    for (char c : key) {
      EXPECT_GT(c, ' ') << key;
      EXPECT_LT(c, '\x7f') << key;
    }
    // These four characters carry syntax in INI-style text, where a key containing one could be
    // split or cut when read back.
    EXPECT_EQ(key.find_first_of("=;[]"), std::string_view::npos) << key;
  }
  // Exact lengths catch a lost or added character that the checks above would let through.
  EXPECT_EQ(std::string_view(builtin_keys::ScrambleHexKey).size(), 95u);
  EXPECT_EQ(std::string_view(builtin_keys::RecordScrambleKey).size(), 98u);
  EXPECT_EQ(std::string_view(builtin_keys::UserScrambleKey).size(), 50u);
  EXPECT_EQ(std::string_view(builtin_keys::LocalServerPassPhrase).size(), 44u);
}

}  // namespace
}  // namespace quorlen
