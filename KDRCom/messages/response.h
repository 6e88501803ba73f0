#pragma once
// CResponse: the base of every host answer of KdrCom. A method builds the
// answer's class from the host's message, which is read at once, and then asks
// it for the values it returns, for a repair of a duplicate answer, and for the
// transaction's row, which the response fills and owns. The classes themselves
// are in credit_responses.h, batch_responses.h, check_responses.h and
// debit_response.h.
//
// Every accessor of an answer value removes the commas from it in place, so
// no value that reaches a row holds a comma (the debit and e-check answers
// keep theirs, as they always have).
#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "KDRCom/messages/request.h"
#include "KDRCom/messages/response_layout.h"
#include "KDRCom/storage/error_log.h"
#include "KDRCom/storage/record_files.h"
#include "linkservers/support/tran_data.h"

namespace quorlen {

// The host's verbiage, date and time and action code, which every answer with
// a status block puts into its row.
inline constexpr TAnswerColumn kStatusColumns[] = {
    {TAnswerField::Verbiage, &TQVTransactionValues::DESCRIPTION},
    {TAnswerField::Date, &TQVTransactionValues::DATE_TIME, TColumnForm::HostDateTime},
    {TAnswerField::ActionCode, &TQVTransactionValues::RESULTCODE},
};

class CResponse {
 public:
  static constexpr std::size_t kVerbiageWidth = 64;
  static constexpr std::size_t kDescriptionWidth = 39;
  static constexpr std::size_t kActionCodeWidth = 3;
  static constexpr std::size_t kUserTextWidth = 255;
  static constexpr char kETX = 0x03;

  virtual ~CResponse() = default;
  CResponse(const CResponse&) = delete;
  CResponse& operator=(const CResponse&) = delete;

  const std::string& GetVerbiage() { return WithoutCommas(TAnswerField::Verbiage); }
  const std::string& GetTranTypeText();
  const std::string& GetAppCode() { return WithoutCommas(TAnswerField::ApprovalCode); }

  // The repairs of a duplicate answer; the next row carries them.
  void ChangeVerbiage(const std::string& verbiage);
  void ChangeActionCode(const std::string& actionCode);
  // The caller's three texts into CLERK_RAW, RECEIPTNO_RAW and REGISTER_RAW, commas kept.
  void AppendUserDefinedParams();
  // The newest batch of the record files: in each of the card and check file
  // and the debit file the last record with a batch amount, the one with the
  // later transaction time winning (the card file on equal times). KdrCom no
  // longer writes these files, so when they give no batch number the newest
  // approved first-processor row of the database that has one gives it.
  // Both outputs are trimmed of blanks.
  void GetCurrentBatchAmtAndNoFromFiles(std::string& batchNo, std::string& batchAmt);

  // True when the answer can be read as the host meant it: it holds no NUL
  // byte, reaches its status block, whose date and time are digits and whose
  // action code has its three characters, and an answer that carries the
  // transaction out (any of the codes the server approves) gives what its
  // layout's approval table asks. Fields the layout lets be empty may be.
  // An answer that is not whole is refused by the method, which takes the
  // path of a call whose outcome is unknown.
  bool IsWhole() const { return whole_; }
  // False when the answer echoes an amount (a credit answer) other than the
  // request's `amount` (whole cents as sent): it is another request's answer.
  // An answer without an amount echoes none, and neither does a decline's 0.
  bool AnswersAmount(std::string_view amount) const;
  // False when the answer echoes an item number other than `itemNo`, the
  // item a void or an adjustment names: it answers a request about another
  // item. An answer without an item number (a decline) echoes none.
  bool AnswersItem(std::string_view itemNo) const;

  // A value as the host sent it (its commas kept), for the test of what the
  // answer echoes of its request (answer_echoes.h).
  const std::string& Echoed(TAnswerField field) const { return values_[static_cast<std::size_t>(field)]; }

  // The answer's text, up to its first ETX (or without the NUL bytes that
  // follow it in a receive buffer).
  static std::string_view AnswerText(std::string_view answer);

  static void RemoveChar(std::string& text, char c);
  // Removes every character outside 0x20 to 0x7E.
  static void RemoveNonPrintable(std::string& text);

 protected:
  CResponse() = default;

  // The answer's end: its first ETX or NUL, or its last byte.
  static std::string_view AnswerEnd(std::string_view answer);
  // Marks the answer whole when its text holds no NUL, at least `separators`
  // field separators and at least `length` characters.
  void JudgeWhole(std::string_view answer, std::size_t separators, std::size_t length = 0);

  // What every constructor does, guarded as "<Class>::<Class>": the
  // description and user texts (each cut to its capacity), then the layout's
  // walk of the answer, guarded as "<Class>::UnPackMessage".
  void Receive(const TAnswerLayout& layout, const std::string& description, std::string_view answer,
               const std::string& userText1, const std::string& userText2, const std::string& userText3);
  void UnPackAs(const TAnswerLayout& layout, std::string_view answer);
  // The layout's steps over the answer, each value cut to its capacity.
  void Walk(const TAnswerLayout& layout, std::string_view answer);
  // After the walk: a status block of digits and a whole action code, and in
  // an approving answer every value the layout's approval table asks.
  bool StatusWhole(const TAnswerLayout& layout);
  // Runs `body` under "<Class>::<operation>" when the class guards itself,
  // else lets a failure pass.
  template <typename Body>
  void Guard(const TAnswerLayout& layout, const std::string& operation, Body&& body) {
    if (!layout.Guarded) {
      body();
      return;
    }
    RunGuarded(std::string(layout.ClassName) + "::" + operation, body);
  }

  // The accessors the answer classes publish ("using CResponse::GetDate;"),
  // each removing the commas from its value.
  const std::string& GetDate() { return WithoutCommas(TAnswerField::Date); }
  const std::string& GetTime() { return WithoutCommas(TAnswerField::Time); }
  const std::string& GetActionCode() { return WithoutCommas(TAnswerField::ActionCode); }
  const std::string& GetBatchNo() { return WithoutCommas(TAnswerField::BatchNo); }
  const std::string& GetItemNo() { return WithoutCommas(TAnswerField::ItemNo); }
  const std::string& GetBatchCount() { return WithoutCommas(TAnswerField::BatchCount); }
  const std::string& GetBatchAmt() { return WithoutCommas(TAnswerField::BatchAmt); }
  const std::string& GetAmount() { return WithoutCommas(TAnswerField::Amount); }
  const std::string& GetAcqRefData() { return WithoutCommas(TAnswerField::AcqRefData); }
  const std::string& GetCCPurchaseCount() { return WithoutCommas(TAnswerField::CCPurchaseCount); }
  const std::string& GetCCPurchaseAmt() { return WithoutCommas(TAnswerField::CCPurchaseAmt); }
  const std::string& GetCCReturnCount() { return WithoutCommas(TAnswerField::CCReturnCount); }
  const std::string& GetCCReturnAmt() { return WithoutCommas(TAnswerField::CCReturnAmt); }
  const std::string& GetDBPurchaseCount() { return WithoutCommas(TAnswerField::DBPurchaseCount); }
  const std::string& GetDBPurchaseAmt() { return WithoutCommas(TAnswerField::DBPurchaseAmt); }
  const std::string& GetDBReturnCount() { return WithoutCommas(TAnswerField::DBReturnCount); }
  const std::string& GetDBReturnAmt() { return WithoutCommas(TAnswerField::DBReturnAmt); }

  std::string& Value(TAnswerField field) { return values_[static_cast<std::size_t>(field)]; }
  const std::string& WithoutCommas(TAnswerField field);
  // A value as the class's accessors give it.
  const std::string& Read(const TAnswerLayout& layout, TAnswerField field) {
    return layout.RemovesCommas ? WithoutCommas(field) : Value(field);
  }

  // Derives the authorisation characteristics indicator ("a" and one
  // character) and the transaction identifier ("b" and at most 15 characters)
  // from the acquirer reference data, once both are found.
  void UnPackAcqRefDataAs(const std::string& className);
  const std::string& AcqRefValueAs(const std::string& className, const char* operation, TAnswerField field);

  // The row emptied and given its type code and the user texts.
  CTranData& NewRow();
  void FillColumns(const TAnswerLayout& layout, std::span<const TAnswerColumn> columns);
  // The request's clerk, condition code, market values, ids and the local time.
  static void FillRequestColumns(const CRequest& request, CTranData& row);
  // The card's number (from the track when none was keyed), expiry, mask and brand.
  static void FillAccountColumns(CRequest& request, CTranData& row);
  static std::string LocalDateTime();
  // A row of answer columns and the request's clerk, guarded as "<Class>::<operation>".
  CTranData& AnswerRecord(const TAnswerLayout& layout, const std::string& operation, const CRequest& request,
                          std::initializer_list<std::span<const TAnswerColumn>> tables);

  CTranData& Row() { return *row_; }

 private:
  std::unique_ptr<CTranData> row_ = std::make_unique<CTranData>();
  bool whole_ = false;
  bool echoesAmount_ = false;
  std::array<std::string, static_cast<std::size_t>(TAnswerField::kCount)> values_{};
  std::string description_;
  std::array<std::string, 3> userTexts_{};
  CC_CHTranFile cardFile_;
  CDC_TRANSFile debitFile_;
};

}  // namespace quorlen
