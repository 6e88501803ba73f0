#pragma once
// CFZResponse: the base of every object that holds the gift-card host's
// answer to one request. It reads the answer once, when it is made, by
// walking the answer's layout (response_tables.h), and keeps the values it
// found, the caller's three texts, the transaction's history record (for a
// stored-value transaction) and its line of the record file (for a loyalty
// one). The classes themselves are in stored_value_responses.h and
// loyalty_responses.h.
//
// The walk never reads past the answer's end: one that ends before its
// layout does keeps the values found up to there. Such an answer is whole
// (IsWhole) only when it is a decline whose response code came whole: a
// decline moves no money, so its missing fields are simply empty. A cut
// approval, or an answer that holds a NUL byte, is not whole, and the methods
// refuse it: it neither approves nor becomes a record. A value longer than
// its member is cut to the member's width.
#include <array>
#include <bitset>
#include <memory>
#include <string>
#include <string_view>

#include "FZCom/messages/request.h"
#include "FZCom/messages/response_layout.h"
#include "FZCom/messages/response_tables.h"
#include "FZCom/storage/record_files.h"
#include "linkservers/support/tran_data.h"

namespace quorlen {

class CFZResponse {
 public:
  static constexpr std::size_t kRecordTypeWidth = 49;
  static constexpr std::size_t kRecordNameWidth = 39;
  static constexpr std::size_t kUserParamWidth = 255;
  static constexpr char kFS = 0x1C;
  static constexpr char kETX = 0x03;

  virtual ~CFZResponse();
  CFZResponse(const CFZResponse&) = delete;
  CFZResponse& operator=(const CFZResponse&) = delete;

  const std::string& GetRecordType() const { return recordType_; }
  const std::string& GetRecordName() const { return recordName_; }
  const std::string& GetResponseCode() const { return Value(TFZAnswerField::ResponseCode); }
  const std::string& GetHostTransId() const { return Value(TFZAnswerField::HostTransId); }
  // True when the answer held every separator and character its layout and
  // its indicator call for, or is a decline cut after its response code; and
  // no NUL byte.
  bool IsWhole() const { return whole_; }
  // True when the answer's indicator marked the group present.
  bool HasGroup(TFZAnswerGroup group) const { return groupFlags_[static_cast<std::size_t>(group)]; }

  // The answer as the traffic log may show it: every account number masked
  // but its last four characters, the customer's data blanked; the answer's
  // length and layout otherwise.
  const std::string& GetLogText() const { return logText_; }

 protected:
  // Copies the record type, the record name and the user parameters (each cut
  // to its member) and reads the answer: its bytes up to a final ETX.
  CFZResponse(const TFZAnswerLayout& layout, const std::string& recordType, const std::string& recordName,
              std::string_view answer, const std::string& userParam1, const std::string& userParam2,
              const std::string& userParam3);

  const std::string& Value(TFZAnswerField field) const { return values_[static_cast<std::size_t>(field)]; }

  // The three user parameters at the end of the record line (" ,  " between
  // them, none before the first, no line end), and in the history record's
  // CLERK_RAW, RECEIPTNO_RAW and REGISTER_RAW.
  void AppendUserDefinedParams();
  // The history record of a stored-value transaction, from the answer and the
  // request; without an account (nor its entry) when `account` is null.
  CFZTranData& FillHistoryRecord(const CFZRequest& request, const std::string* account);
  // The record line of a loyalty transaction, from the answer and the
  // request: its entry type and account, or "0" and no account when
  // `withAccount` is false; column 11 from `amount`. The account is written
  // encrypted under the card-data key; raises EQuorlenError when it cannot be.
  const std::string& BuildRecordLine(const CFZRequest& request, bool withAccount, TFZAnswerField amount);

  // Appends one column of the record line and the " , " after it. A CR, LF or
  // comma in the value is written as a blank, so no value can add a column or
  // a line to the file.
  void AppendColumn(const std::string& value);

  std::unique_ptr<CFZTranData> record_ = std::make_unique<CFZTranData>();
  std::string recordLine_;
  CFZTranFile tranFile_;

 private:
  class TWalk;
  void UnPackMessage(const TFZAnswerLayout& layout, std::string_view answer);

  std::string recordType_;
  std::string recordName_;
  std::array<std::string, 3> userParams_;
  TFZAnswerValues values_{};
  std::bitset<kFZGroupFlags> groupFlags_;
  std::string logText_;
  bool whole_ = false;
};

// An answer (or any frame from the host) as the traffic log and the audit may
// show it, read by the layout its own transaction code names, never by the
// request in hand: a frame that comes when another request is out (an answer
// repeated on a held line) has its account numbers masked and its customer's
// data blanked all the same. A frame of no known code is given as it is;
// the one masker of the logs (MaskedLogText) masks its card numbers.
std::string FZAnswerLogText(std::string_view answer);

// The kind of a transaction code (kFZAnswerEchoes); null for a code no kind sends.
const TFZEchoRow* FZEchoRowOf(std::string_view code);

// A frame from the host read by the layout its own transaction code names,
// never by the request in hand: its kind, whether it is whole, every value
// it gives and its log text.
struct TFZFrame {
  const TFZEchoRow* Row = nullptr;  // null: no known code; nothing else is read
  bool Whole = false;
  TFZAnswerValues Values{};
  std::string Log;
  const std::string& Value(TFZAnswerField field) const { return Values[static_cast<std::size_t>(field)]; }
};
TFZFrame ReadFZFrame(std::string_view frame);

// A response class: CFZResponse reading the answer of its layout, with the
// read accessors of the values every class keeps.
template <TFZAnswer Answer>
class TFZResponseOf : public CFZResponse {
 public:
  TFZResponseOf(const std::string& recordType, const std::string& recordName, std::string_view answer,
                const std::string& userParam1 = "", const std::string& userParam2 = "",
                const std::string& userParam3 = "")
      : CFZResponse(FZAnswerLayout(Answer), recordType, recordName, answer, userParam1, userParam2, userParam3) {}

  const std::string& GetDate() const { return Value(TFZAnswerField::Date); }
  const std::string& GetTime() const { return Value(TFZAnswerField::Time); }
  const std::string& GetBalance() const { return Value(TFZAnswerField::Balance); }
  const std::string& GetPrevBalance() const { return Value(TFZAnswerField::PrevBalance); }
  const std::string& GetDescription() const { return Value(TFZAnswerField::Description); }
  const std::string& GetAmount() const { return Value(TFZAnswerField::Amount); }
};

}  // namespace quorlen
