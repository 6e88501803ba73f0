#pragma once
// The answer record of the gift-card processor's query interface. An answer
// is text lines of '|'-separated fields: line 1 starts with the answer code
// and carries the balance; line 2 (and line 3 for some operations) carries the
// transaction's values and is read only from an approved answer. A missing
// line or field reads as the empty text.
#include <array>
#include <string>
#include <vector>

#include "common/store/qv_transaction_insert.h"

namespace quorlen {

class TFZWebResponse {
 public:
  using TLines = std::vector<std::string>;

  void Clear();
  // Line n (from 1) of the last answer; empty when there is none.
  std::string GetLine(int n) const;
  bool IsApproved() const;
  std::string ResponseText() const;
  static std::string ResponseText(const std::string& code);

  void Load_Line1_Response();
  void Load_ErrorResponse(const TLines& lines);
  bool Load_GiftIssue_Response(const TLines& lines);
  bool Load_GiftRedemption_Response(const TLines& lines);
  bool Load_GiftInquiry_Response(const TLines& lines);
  bool Load_GiftVoid_Response(const TLines& lines);
  bool Load_GiftReturn_Response(const TLines& lines);
  bool Load_GiftReplace_Response(const TLines& lines);
  bool Load_GiftCombine_Response(const TLines& lines);
  bool Load_GiftActivate_Response(const TLines& lines);
  bool Load_GiftAdjustment_Response(const TLines& lines);
  bool Load_GiftMuliIssue_Response(const TLines& lines);
  // Each loader is false (and Refusal says why) for an approved answer whose
  // second line is not whole: missing, short of the fields the row takes from
  // it, or with an amount that is no amount. Such an answer cannot be taken
  // as approved.
  std::string Refusal;

  // The AMT column: whole cents, exact ("12.5" 1250, "1,234.56" 123456); a
  // negative amount keeps its sign except for a redemption.
  static std::string AmountForDatabase(const std::string& amount, const std::string& operationName);

  // One row of the gift-card processor (3), as AppendTransactionFile stores it;
  // a void's row keeps the host transaction id of what it voids.
  static TQVTransactionValues TransactionRow(
      const std::string& operationName, const std::string& entryMode, const std::string& resultCode,
      const std::string& batchNo, const std::string& itemNo, const std::string& hostTransId,
      const std::string& description, const std::string& account, const std::string& expiry,
      const std::string& amount, const std::string& prevBalance, const std::string& balance,
      const std::string& hostDate, const std::string& hostTime, const std::string& registerNo,
      const std::string& clerk, const std::string& rawClerk, const std::string& rawReceipt,
      const std::string& rawRegister, const std::string& originalTransId = "");

  // Stores that row; a row that cannot be stored is traced and audited, and
  // the answer goes on.
  bool AppendTransactionFile(const std::string& operationName, const std::string& entryMode,
                             const std::string& resultCode, const std::string& batchNo,
                             const std::string& itemNo, const std::string& hostTransId,
                             const std::string& description, const std::string& account,
                             const std::string& expiry, const std::string& amount,
                             const std::string& prevBalance, const std::string& balance,
                             const std::string& hostDate, const std::string& hostTime,
                             const std::string& registerNo, const std::string& clerk,
                             const std::string& rawClerk, const std::string& rawReceipt,
                             const std::string& rawRegister, const std::string& originalTransId = "");

  TLines Lines;
  std::string ResponseCode;
  std::array<std::string, 5> Line1Values;
  std::string ErrorText;
  std::array<std::string, 8> Line2Values;
  std::array<std::string, 8> AltValues;
  std::array<std::string, 5> VoidLine3Values;

  // Where an operation's loader puts the fields of lines 2 and 3.
  enum class TTarget { None, Line2, Alt, VoidLine3 };
  struct TLayout {
    const char* traceName;
    TTarget line2;
    int line2Fields;  // fields 0.. of line 2
    bool voidField6;  // line 2 field 6 into Line2Values 7
    TTarget line3;
    int line3Fields;
  };

 private:
  bool Load(const TLayout& layout, const TLines& lines);
  std::string* Values(TTarget target);
};

}  // namespace quorlen
