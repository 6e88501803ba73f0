#pragma once
// Lines of the transaction history files of earlier versions, of every kind
// and layout, for the converter's tests. A line's fields are placeholders
// "p<position>" except the ones the converter reads or writes, so an expected
// line can be written out in full.
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"

namespace quorlen::testing {

inline constexpr const char* kVisa = "4111111111111111";

enum class TAccountForm { Clear, FirstScrambler, RecordScrambler };

inline std::string AccountAs(const std::string& plain, TAccountForm form) {
  switch (form) {
    case TAccountForm::Clear: return plain;
    case TAccountForm::FirstScrambler: return TQVEncrypt::ScrambleHex(plain);
    case TAccountForm::RecordScrambler: return TQVEncrypt::ScrambleRecordHex(plain);
  }
  return plain;
}

// A history line: `count` placeholder fields with the given ones set.
inline std::vector<std::string> Fields(int count, std::initializer_list<std::pair<int, std::string>> named) {
  std::vector<std::string> fields;
  for (int i = 0; i < count; ++i) fields.push_back("p" + std::to_string(i));
  for (const auto& [position, value] : named) fields[static_cast<std::size_t>(position)] = value;
  return fields;
}

// As the earlier versions wrote them: fields joined by a bare comma.
inline std::string Line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i > 0 ? "," : "") + fields[i];
  return line;
}

// The values of one transaction as the lines carry them.
struct THistoryValues {
  std::string type = "CC Purchase";
  std::string account = kVisa;
  std::string date = "050301";  // Eastern time
  std::string time = "143000";
  std::string amount = "1234";
  std::string receipt = "R100";
  std::string clerk = "CLERK1";
};

enum class TLayout { V11, V20, V30, V31, Before504, V504 };

// Credit (kind T): 1.1 has 19 fields, 2.0 27 (untagged), 3.0 38 and 3.1 40
// fields with the tag first. Position 13 of 1.1 (14 of 2.0) is the swipe that
// 3.1 blanks. The account is in clear up to 2.0, under the first scrambler in
// 3.0 and under the record scrambler in 3.1, unless `form` says otherwise.
inline std::string CreditLine(TLayout layout, const THistoryValues& v = {},
                              std::optional<TAccountForm> form = std::nullopt) {
  const auto account = [&](TAccountForm standard) { return AccountAs(v.account, form.value_or(standard)); };
  switch (layout) {
    case TLayout::V11:
      return Line(Fields(19, {{0, v.type}, {2, account(TAccountForm::Clear)}, {8, v.date}, {9, v.time},
                              {12, v.amount}, {13, "SWIPE"}, {14, v.receipt}, {18, v.clerk}}));
    case TLayout::V20:
      return Line(Fields(27, {{0, v.type}, {2, account(TAccountForm::Clear)}, {8, v.date}, {9, v.time},
                              {12, v.amount}, {14, "SWIPE"}, {15, v.receipt}, {19, v.clerk}, {24, v.clerk},
                              {25, v.receipt}}));
    case TLayout::V30:
      return Line(Fields(38, {{0, "3.0"}, {1, v.type}, {3, account(TAccountForm::FirstScrambler)}, {9, v.date},
                              {10, v.time}, {13, v.amount}, {15, ""}, {16, v.receipt}, {20, v.clerk}, {31, "M1"},
                              {32, "B1"}, {36, MaskAccount(v.account)}, {37, "VISA"}}));
    default:
      return Line(Fields(40, {{0, " 3.1 "}, {1, v.type}, {3, account(TAccountForm::RecordScrambler)}, {9, v.date},
                              {10, v.time}, {13, v.amount}, {15, ""}, {16, v.receipt}, {20, v.clerk}, {31, "M1"},
                              {32, "B1"}, {36, MaskAccount(v.account)}, {37, "VISA"}, {38, "20050301"},
                              {39, "143000"}}));
  }
}

// Administrative (kind A): 1.1 has 16 fields, 2.0 and later 23; with values,
// the transaction's date and time at positions 2 and 3.
inline std::string AdministrativeLine(TLayout layout, std::optional<THistoryValues> v = std::nullopt) {
  std::vector<std::string> fields = Fields(layout == TLayout::V11 ? 16 : 23, {{0, "Balance Tran"}, {1, "000"}});
  if (v) {
    fields[2] = v->date;
    fields[3] = v->time;
  }
  return Line(fields);
}

// Debit (kind D): 2.0 has 19 fields (untagged), 3.0 24 and 3.1 26 with the
// tag; the account's form as for credit lines.
inline std::string DebitLine(TLayout layout, const THistoryValues& v = {.type = "DB Purchase"},
                             std::optional<TAccountForm> form = std::nullopt) {
  const auto account = [&](TAccountForm standard) { return AccountAs(v.account, form.value_or(standard)); };
  switch (layout) {
    case TLayout::V20:
      return Line(Fields(19, {{0, v.type}, {1, account(TAccountForm::Clear)}, {7, v.date},
                              {8, v.time}, {10, v.amount}}));
    case TLayout::V30:
      return Line(Fields(24, {{0, "3.0"}, {1, v.type}, {2, account(TAccountForm::FirstScrambler)},
                              {8, v.date}, {9, v.time}, {11, v.amount}, {20, "M1"}, {21, "B1"},
                              {22, MaskAccount(v.account)}, {23, "VISA"}}));
    default:
      return Line(Fields(26, {{0, " 3.1 "}, {1, v.type}, {2, account(TAccountForm::RecordScrambler)},
                              {8, v.date}, {9, v.time}, {11, v.amount}, {20, "M1"}, {21, "B1"},
                              {22, MaskAccount(v.account)}, {23, "VISA"}, {24, "20050301"}, {25, "143000"}}));
  }
}

// EFSNet (kind C), 37 fields: the account at position 3 in clear before 5.04,
// "e" and the record scrambling from 5.04 on.
inline std::string EfsNetLine(TLayout layout, const THistoryValues& v = {.type = "CreditCardCharge"}) {
  const std::string account =
      layout == TLayout::V504 ? "e" + AccountAs(v.account, TAccountForm::RecordScrambler) : v.account;
  return Line(Fields(37, {{0, "20" + v.date}, {1, v.time}, {2, v.type}, {3, account}, {4, v.amount}}));
}

// Gift card (kind G), 20 fields; no upgrade step.
inline std::string GiftCardLine(const THistoryValues& v = {.type = "SV REDEMPTION", .account = "7777000011112222"}) {
  return Line(Fields(20, {{1, v.type}, {6, v.amount}, {8, v.account}, {13, v.date}, {14, v.time}}));
}

// The lines of a file as the earlier versions wrote them.
inline std::string FileText(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace quorlen::testing
