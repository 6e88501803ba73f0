/*
 * Pins down the request record: its defaults, the two static tables that list its text and flag
 * fields, the name and classes derived from the type code, and copying and clearing. The tables
 * pair a name with a pointer to member, so the tests walk them to reach fields without spelling
 * each one out, and FindText and FindFlag are held to the same names. FilledRecord gives the copy
 * and clear tests a record whose table fields have moved off their defaults, so a field left
 * behind shows up in a comparison.
 */
#include "server/core/qv_tran.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quorlen {
namespace {

TEST(QVTran, NewRecordHasDefaults) {
  TQVTran t;
  EXPECT_EQ(t.TRANSACTIONTYPE, -1);
  EXPECT_EQ(t.REQUESTFORMAT, -1);
  EXPECT_EQ(t.REQUESTKIND, 0);
  // KEYED is the one flag that starts out true, so the expected value is worked out from the
  // entry's name.
  for (const auto& f : TQVTran::FlagFields())
    EXPECT_EQ(t.*f.member, std::string(f.name) == "KEYED") << f.name;
  for (const auto& f : TQVTran::TextFields()) EXPECT_TRUE((t.*f.member).empty()) << f.name;
  EXPECT_EQ(t.GetTranTypeName(), "Unknown");
  EXPECT_FALSE(t.IsDebit() || t.IsCreditCardOrCheck() || t.IsGift() || t.IsCheck() ||
               t.IsHostAdmin());
}

// A field added to or dropped from either table changes these counts. The set drops repeats, so 89
// + 12 = 101 distinct names also proves that no name occurs twice, within a table or across the
// two.
TEST(QVTran, FieldTablesNameEveryFieldOnce) {
  EXPECT_EQ(TQVTran::TextFields().size(), 89u);
  EXPECT_EQ(TQVTran::FlagFields().size(), 12u);
  std::set<std::string> names;
  for (const auto& f : TQVTran::TextFields()) names.insert(f.name);
  for (const auto& f : TQVTran::FlagFields()) names.insert(f.name);
  EXPECT_EQ(names.size(), 101u);

  // Each entry reaches its own member: writing through every entry leaves each
  // field with its own name.
  TQVTran t;
  for (const auto& f : TQVTran::TextFields()) t.*f.member = f.name;
  EXPECT_EQ(t.ACCOUNT, "ACCOUNT");
  EXPECT_EQ(t.ZIP, "ZIP");
  EXPECT_EQ(t.RESULT_ADMINLINE, "RESULT_ADMINLINE");
  // Had two entries shared a member, the later write would have replaced the earlier name, and
  // looking up the earlier entry would give the wrong text here.
  for (const auto& f : TQVTran::TextFields()) EXPECT_EQ(*t.FindText(f.name), f.name);
}

TEST(QVTran, FindByElementNameIsExact) {
  TQVTran t;
  ASSERT_NE(t.FindText("CHECKROUTINGNO"), nullptr);
  *t.FindText("CHECKROUTINGNO") = "123456789";
  EXPECT_EQ(t.CHECKROUTINGNO, "123456789");
  EXPECT_EQ(t.FindText("checkroutingno"), nullptr);
  EXPECT_EQ(t.FindText("CONTACTLESS"), nullptr);  // a flag, not a text
  // The type code is a number, so the text lookup does not reach it and it has to be set directly.
  EXPECT_EQ(t.FindText("TRANSACTIONTYPE"), nullptr);
  ASSERT_NE(t.FindFlag("CONTACTLESS"), nullptr);
  *t.FindFlag("CONTACTLESS") = true;
  EXPECT_TRUE(t.CONTACTLESS);
  EXPECT_EQ(t.FindFlag("ACCOUNT"), nullptr);
  const TQVTran& c = t;
  EXPECT_EQ(*c.FindText("CHECKROUTINGNO"), "123456789");
}

// Rows are filled by position, so the order of the five flags matters. The classes overlap: codes
// 6 and 7 are both cardOrCheck and check, and 8 to 10 are both cardOrCheck and debit, while 33 to
// 36 have a name but belong to no class.
struct TypeCase {
  int code;
  const char* name;
  bool cardOrCheck, check, debit, hostAdmin, gift;
};

TEST(QVTran, TypeNamesAndClassifiers) {
  const TypeCase cases[] = {
      {-1, "Unknown", false, false, false, false, false},
      {0, "Purchase", true, false, false, false, false},
      {1, "Void Sale", true, false, false, false, false},
      {2, "Return", true, false, false, false, false},
      {3, "Void Return", true, false, false, false, false},
      {4, "Force", true, false, false, false, false},
      {5, "Pre-Authorization", true, false, false, false, false},
      {6, "Check Verification", true, true, false, false, false},
      {7, "Check MICR Verification", true, true, false, false, false},
      {8, "Debit Purchase", true, false, true, false, false},
      {9, "Debit Return", true, false, true, false, false},
      {10, "Debit Void", true, false, true, false, false},
      {11, "Adjustment", true, false, false, false, false},
      {12, "Balance Inquiry", false, false, false, true, false},
      {13, "Force Balance", false, false, false, true, false},
      {14, "Totals Review", false, false, false, true, false},
      {15, "Report", false, false, false, true, false},
      {16, "Transaction History", false, false, false, true, false},
      {17, "GetQVVersionInfo", false, false, false, true, false},
      {18, "Gift Issue", false, false, false, false, true},
      {19, "Gift Activate", false, false, false, false, true},
      {20, "Gift Purchase", false, false, false, false, true},
      {21, "Gift Adjustment", false, false, false, false, true},
      {22, "Gift Void", false, false, false, false, true},
      {23, "Gift Return", false, false, false, false, true},
      {24, "Gift Balance Inquiry", false, false, false, false, true},
      {25, "Gift Replace", false, false, false, false, true},
      {26, "Gift Combine", false, false, false, false, true},
      {27, "Gift Multi-Issue", false, false, false, false, true},
      {28, "Gift Batch Close", false, false, false, false, true},
      {29, "QV Void", false, false, false, false, true},
      {30, "Unknown", false, false, false, false, false},
      {31, "Unknown", false, false, false, false, false},
      {32, "Unknown", false, false, false, false, false},
      {33, "ECheck Verify", false, false, false, false, false},
      {34, "ECheck Void", false, false, false, false, false},
      {35, "ECheck Override", false, false, false, false, false},
      {36, "ECheck Deposit", false, false, false, false, false},
      {37, "Unknown", false, false, false, false, false},
      {1000, "Unknown", false, false, false, false, false},
  };
  TQVTran t;
  for (const auto& c : cases) {
    t.TRANSACTIONTYPE = c.code;
    SCOPED_TRACE(c.code);
    EXPECT_EQ(t.GetTranTypeName(), c.name);
    EXPECT_EQ(TQVTran::TranTypeName(c.code), c.name);
    EXPECT_EQ(t.IsCreditCardOrCheck(), c.cardOrCheck);
    EXPECT_EQ(t.IsCheck(), c.check);
    EXPECT_EQ(t.IsDebit(), c.debit);
    EXPECT_EQ(t.IsHostAdmin(), c.hostAdmin);
    EXPECT_EQ(t.IsGift(), c.gift);
  }
}

TQVTran FilledRecord() {
  TQVTran t;
  for (const auto& f : TQVTran::TextFields()) t.*f.member = std::string("v-") + f.name;
  // Inverting the default moves each flag off it: KEYED becomes false and the other eleven become
  // true.
  for (const auto& f : TQVTran::FlagFields()) t.*f.member = !f.defaultValue;
  t.REQUESTKIND = rkIP;
  t.TRANSACTIONTYPE = ttGiftVoid;
  t.REQUESTFORMAT = rfXML;
  return t;
}

TEST(QVTran, CopyCarriesEveryField) {
  const TQVTran source = FilledRecord();
  TQVTran copy;
  // The target already exists, so this runs copy assignment and not the copy constructor.
  copy = source;
  EXPECT_EQ(copy, source);
  EXPECT_EQ(copy.REFERENCE, "v-REFERENCE");
  EXPECT_FALSE(copy.KEYED);
  EXPECT_EQ(copy.TRANSACTIONTYPE, ttGiftVoid);
}

TEST(QVTran, ClearRestoresDefaults) {
  TQVTran t = FilledRecord();
  t.Clear();
  EXPECT_EQ(t, TQVTran());
}

TEST(QVTran, ClearResultsLeavesTheRequestAlone) {
  TQVTran t = FilledRecord();
  t.ClearResults();
  for (const auto& f : TQVTran::TextFields()) {
    // A backward search from position 0 can match only at the start, which makes this a prefix
    // test. The comparison below works both ways: a RESULT_ text must be empty, and every other
    // text must still be filled.
    const bool result = std::string(f.name).rfind("RESULT_", 0) == 0;
    EXPECT_EQ((t.*f.member).empty(), result) << f.name;
  }
  // This one is a flag, so the loop over the texts does not cover it.
  EXPECT_FALSE(t.RESULT_SUCCESS);
  EXPECT_FALSE(t.KEYED);  // input flags keep their values
  EXPECT_TRUE(t.CONTACTLESS);
  EXPECT_TRUE(t.SETTLE_FORCEVALUES);
  EXPECT_EQ(t.QVID, "v-QVID");
  EXPECT_EQ(t.TRANSACTIONTYPE, ttGiftVoid);
  EXPECT_EQ(t.REQUESTKIND, rkIP);
  EXPECT_EQ(t.REQUESTFORMAT, rfXML);
}

}  // namespace
}  // namespace quorlen
