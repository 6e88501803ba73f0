#pragma once
// The link to the gift-card processor over its HTTPS query interface. Every
// request carries the configured client id, store number and session id
// (there is no log-in), takes the next gift batch reference number, is sent
// on a connection of its own and recorded as a row of the gift-card processor
// whatever the processor answered, or as a row of unknown outcome when it
// went out unanswered. A request that never went out (no connection, no
// name, no TLS handshake) keeps no row, gives its reference number back and
// is answered as not sent. A request that cannot be completed while
// "FZCOM.INI" says IP with MODEM as back-up swaps the two, so later requests
// go by modem.
#include <string>
#include <vector>

#include "server/processors/base/fz_web_transaction.h"
#include "server/processors/gift/gift_web_query.h"
#include "server/processors/gift/gift_web_response.h"

namespace quorlen {

class TFZWebQueryTransactions : public TFZWebTransaction {
 public:
  TFZWebQueryTransactions();

  void GiftIssue(const std::string& account, const std::string& amount, const std::string& code,
                 const std::string& clerk, const std::string& receipt, const std::string& registerNo,
                 const std::string& entryMode, TQVTran& tran) override;
  void GiftActivate(const std::string& account, const std::string& code, const std::string& clerk,
                    const std::string& receipt, const std::string& registerNo, const std::string& entryMode,
                    TQVTran& tran) override;
  void GiftRedemption(const std::string& account, const std::string& amount, const std::string& code,
                      const std::string& clerk, const std::string& receipt, const std::string& homt,
                      const std::string& hoid, const std::string& registerNo, const std::string& entryMode,
                      TQVTran& tran) override;
  void GiftReturn(const std::string& account, const std::string& amount, const std::string& code,
                  const std::string& clerk, const std::string& receipt, const std::string& registerNo,
                  const std::string& entryMode, TQVTran& tran) override;
  void GiftAdjustment(const std::string& account, const std::string& amount, const std::string& code,
                      const std::string& clerk, const std::string& receipt, const std::string& registerNo,
                      const std::string& entryMode, TQVTran& tran) override;
  void GiftVoidWithLookup(const std::string& account, const std::string& amount,
                          const std::string& originalReceipt, const std::string& receipt,
                          const std::string& clerk, const std::string& registerNo,
                          const std::string& entryMode, TQVTran& tran) override;
  void GiftVoid(const std::string& account, const std::string& acd, const std::string& code,
                const std::string& clerk, const std::string& receipt, const std::string& registerNo,
                const std::string& entryMode, TQVTran& tran) override;
  void GiftInquiry(const std::string& account, const std::string& hct, const std::string& hli,
                   const std::string& clerk, const std::string& registerNo, const std::string& entryMode,
                   TQVTran& tran) override;
  void GiftCombine(const std::string& account, const std::string& hct, const std::string& target,
                   const std::string& code, const std::string& clerk, const std::string& receipt,
                   const std::string& registerNo, const std::string& entryMode, TQVTran& tran) override;
  void GiftReplace(const std::string& account, const std::string& hct, const std::string& target,
                   const std::string& code, const std::string& clerk, const std::string& receipt,
                   const std::string& registerNo, const std::string& entryMode, TQVTran& tran) override;
  void GiftQVMultiIssue(const std::string& accounts, const std::string& rangeType,
                        const std::string& groupCount, const std::string& accountCount,
                        const std::string& multiValue, const std::string& receipt, const std::string& clerk,
                        const std::string& registerNo, const std::string& entryMode, TQVTran& tran) override;
  bool GiftMultiIssue(const std::string& firstAccount, const std::string& lastAccount,
                      const std::string& amount, const std::string& accountCount, const std::string& code,
                      const std::string& clerk, const std::string& receipt, const std::string& registerNo,
                      const std::string& entryMode, TQVTran& tran);

  // Sends one query; true when an answer came (its lines in AnswerLines).
  bool SendData(const std::string& query);
  // The record's result fields from the answer.
  void CreateAnswerFileText(const std::string& requestCode, TQVTran& tran);
  // Cents as the multi-issue's amount: general decimal form with '.' (1050 "10.5").
  static std::string CentsToGeneralAmount(const std::string& cents);

  // An operation's fixed texts and its answer loader.
  struct TWebOperation {
    const char* OpCode;
    const char* RequestCode;
    const char* RowName;
    const char* Label;
    const char* TraceName;
    bool (TFZWebResponse::*Loader)(const TFZWebResponse::TLines&);
  };
  // The values of one request; the account is also the row's.
  struct TWebRequest {
    std::string Account{};
    std::string Amount{};
    std::string Code{};
    std::string Acd{};
    std::string Hct{};
    std::string Hli{};
    std::string Target{};
    std::string Count{};
    std::string Homt{};
    std::string Hoid{};
    std::string Clerk{};
    std::string Receipt{};
    std::string Register{};
    std::string EntryMode{};
  };

  std::string ClientId;
  std::string StoreNumber;
  std::string SessionId;
  TFZWebResponse Response;
  TFZWebResponse::TLines AnswerLines;

 private:
  // The frame of every request; true when the answer was approved.
  bool Request(const TWebOperation& op, const TWebRequest& request, TQVTran& tran);
  // The row, audit entry, trace and answer of a request of unknown outcome
  // (`why`: no usable answer came, or an approval was refused); false when
  // the row could be neither stored nor spooled.
  bool RecordUnknownOutcome(const TWebOperation& op, const TWebRequest& request, const std::string& batchNo,
                            const std::string& refNo, const std::string& why, TQVTran& tran);
  bool lastRequestSent_ = false;
};

}  // namespace quorlen
