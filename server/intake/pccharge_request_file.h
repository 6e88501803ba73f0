#pragma once
// The request format of the PCCharge interface: one transaction as a fixed
// record of 256 characters, answered by one fixed record of exactly 128
// characters. File requests are ".inp" files (hold ".pro", answer ".out"); an
// IP request is one 256-character text received over TCP.
#include <string>

#include "server/intake/request_file.h"

namespace quorlen {

class TPCChargeRequestFile : public TRequestFile {
 public:
  // Result text (columns 1-21) of a request file refused because it holds
  // more than one record.
  static constexpr const char* kOneTransactionResultText = "ONE TRANSACTION/FILE";
  static constexpr const char* kOneTransactionDescription = "One request file holds one transaction";
  // Description of a follow-up whose transaction id names a stored
  // transaction of another merchant.
  static constexpr const char* kOtherMerchantDescription = "Original transaction not found for this merchant";
  // Description of a follow-up whose transaction id names no stored transaction.
  static constexpr const char* kOriginalNotFoundDescription = "Original transaction not found";

  TPCChargeRequestFile() = default;

  // A request file of more than one record is refused as a whole: it is
  // answered and audited here at once with one declined record and the
  // result is false, so no record of it is processed.
  bool Load(TRequest& request) override;
  // Appends the answer record of a card, check, debit or gift transaction;
  // other types get none.
  void AddTransactionResultToAnswerFile(TQVTran& tran) override;
  // Writes the answer file (or sends the reply); always true.
  bool Finish(TRequest& request) override;
  int Count() override;
  // True also for an unsupported code (the record then carries the reason).
  // False when the record cannot be read, when a field it reads holds a
  // control character, and for a follow-up whose transaction id names no
  // stored transaction or another merchant's: that one is answered declined
  // with why and audited here, and not processed. A force without an id
  // looks its pre-authorisation up.
  bool GetTran(int index, TQVTran& tran) override;
  // The transaction code, columns 61-62 (two characters, '0' in front).
  std::string DebugTestTransaction(int index) override;
  const TRequestFileProtocol* Protocol() const override;
  int CountRequestTransactions(const std::string& requestText) override;
  // Answer records have no line end: each is 128 characters.
  int CountJournalAnswers(const std::string& journal) override;
  std::string AnswerFromJournal(const std::string& journal) override;

  // The request lines joined, each followed by CR LF: the text the columns
  // count in.
  std::string RequestText() const;
  // The 128-character answer record of a transaction.
  static std::string BuildAnswerRecord(const TQVTran& tran);
  static std::string GetResultText(const TQVTran& tran);

 private:
  enum class TOriginal { Taken, NotFound, OtherMerchant };

  bool LoadProFile();
  void TakeRequestLines(const std::string& text);
  // Completes a follow-up from the stored transaction its id names.
  TOriginal LoadOriginalTran(TQVTran& tran);
  // Answers a record that is not processed, declined with why (traced as
  // `trace`), and audits it.
  void RefuseRecord(TQVTran& tran, const std::string& why, const std::string& trace);
  // The merchant a follow-up's original transaction must belong to.
  std::string RequestMerchantID(const TQVTran& tran) const;
  void CompleteTran(TQVTran& tran);
  std::string AnswerFileBytes() override;
  char HoldFileFill() const override;
};

}  // namespace quorlen
