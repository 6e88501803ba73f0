#pragma once
// The terminal's request-file writer: the one road by which a transaction, a
// settlement or a query reaches the processing server. One object serves one
// submission and reads the settings as they are on disk when it is made. It
// quotes the fields of a request line, finds the folder and a free name,
// starts the server in local mode when it is not running (and writes nothing,
// raising with the clerk's words, when it does not come up), and writes the
// file whole; the caller then waits for the answer path it was given
// (WaitForAnswerFile).
//
// A request that carries card or check data (".req", ".qvr") is written as
// its text encrypted under the card-data key, one line and CR LF, the layout
// the server keeps its held requests in; a query (".QVXMLREQ") stays clear.
// A name is used only while none of its request, hold and answer files (nor
// the server's answer in progress) exists, so no pending request is replaced
// and no answer left by an earlier request is taken for the new one.
#include <memory>
#include <string>
#include <vector>

#include "common/submission/submission_services.h"

namespace quorlen {

class TVSKKDRini;
struct TRequestKind;

// What the clerk is told, at once, when in local mode no server runs and the
// one started does not come up: nothing was written, nothing was sent.
inline constexpr const char* kServerNotRunningClerkText =
    "Not sent: the Quorlen Server is not running and could not be started, so the request never reached the "
    "processor. Start the Quorlen Server (QorlnSrv, or Quorlen Server in the desktop's menu), then run it again.";
// The clerk's words and the program that did not start.
std::string ServerNotRunningText(const std::string& program);

class TCCTermTrans {
 public:
  static constexpr int kMaxNameSuffix = 1000;

  explicit TCCTermTrans(TSubmissionServices services = DefaultSubmissionServices());
  ~TCCTermTrans();
  TCCTermTrans(const TCCTermTrans&) = delete;
  TCCTermTrans& operator=(const TCCTermTrans&) = delete;

  // The text in double quotes, a double quote inside it doubled as the
  // server's reader takes it. A text holding CR or LF would end the line:
  // raises "Invalid character in request field".
  static std::string Quote(const std::string& text);

  // Writes the request file and gives the path of its answer file, the same
  // name with the answer extension (both given without the dot). Folder: in
  // local mode the local one (after starting the server program when it is
  // not running), otherwise [DIRECTORIES] TRANSACTIONDIR. Name: the base
  // name, then "_1" to "_1000". Raises EQuorlenError, writing nothing, when
  // the folder is missing, no name is free ("No free request file name in "
  // and the folder), the request cannot be encrypted or the file cannot be
  // written.
  std::string WriteRequestFile(const std::string& requestText, const std::string& requestExtension,
                               const std::string& answerExtension);

  // The computer's name ("CC" when it cannot be had), then "_hhnnss" of now.
  static std::string MakeBaseFileName();
  // The installation folder's "LocalTran", created when missing; when it
  // cannot be, the warning "Error creating local transaction folder" (title
  // "Error") is shown and the path is still given. The process's working
  // folder is never changed.
  static std::string GetLocalTranFolder();

  TVSKKDRini& Settings() { return *settings_; }

  // The call of unknown outcome the owner picked for the void or force this
  // object sends (settle_picked_row.h): sent after the line's own fields, so
  // that the approved void or force settles that row. Empty: the line is the
  // point of sale's, field for field.
  std::string PickedRow;

  // The request writers, one per request code (request_lines.h gives each
  // line). Each writes its request and gives true and the answer path to wait
  // for; nothing is checked, the pages did that. An error of WriteRequestFile
  // reaches the caller and no path is given.
  using Text = const std::string&;
  bool WriteSale(Text swipe, Text amount, Text card, Text expiry, Text zip, Text address, Text cvv2, Text clerk,
                 Text receipt, std::string& answerPath);
  bool WriteReturn(Text swipe, Text amount, Text card, Text expiry, Text clerk, Text receipt, std::string& answerPath);
  bool WriteForce(Text swipe, Text amount, Text card, Text expiry, Text authCode, Text clerk, Text receipt,
                  std::string& answerPath);
  bool WriteVoid(Text amount, Text card, Text expiry, Text itemNo, Text clerk, Text merchantId,
                 std::string& answerPath);
  bool WriteCheck(Text amount, Text customerId, Text date, Text state, Text checkKind, Text checkNo,
                  Text customerId2, Text clerk, std::string& answerPath);
  bool WriteBalance(Text merchantId, Text ccPurchaseCount, Text ccPurchaseAmount, Text ccReturnCount,
                    Text ccReturnAmount, Text dbPurchaseCount, Text dbPurchaseAmount, Text dbReturnCount,
                    Text dbReturnAmount, Text batchCount, Text batchNo, std::string& answerPath);
  bool WriteForceBalance(Text merchantId, Text trailing, std::string& answerPath);
  bool WriteTotalsReview(Text merchantId, Text trailing, Text qualifier, std::string& answerPath);
  bool WriteAdjustment(Text card, Text expiry, Text amount, Text itemNo, Text purchaseCard, Text clerk,
                       std::string& answerPath);
  bool WriteDebitSale(Text track, Text pinBlock, Text keySerial, Text totalAmount, Text cashBack, Text clerk,
                      Text receipt, std::string& answerPath);
  bool WriteDebitReturn(Text track, Text pinBlock, Text keySerial, Text amount, Text clerk, Text receipt,
                        std::string& answerPath);
  bool WritePreAuth(Text swipe, Text amount, Text card, Text expiry, Text zip, Text address, Text cvv2,
                    Text purchaseCard, Text clerk, Text receipt, std::string& answerPath);

  bool WriteGiftIssue(Text amount, Text account, Text mode, Text receipt, Text clerk, Text register_,
                      std::string& answerPath);
  bool WriteGiftActivate(Text amount, Text account, Text mode, Text receipt, Text clerk, Text register_,
                         std::string& answerPath);
  bool WriteGiftRedeem(Text amount, Text account, Text mode, Text receipt, Text clerk, Text register_,
                       std::string& answerPath);
  bool WriteGiftReturn(Text amount, Text account, Text mode, Text receipt, Text clerk, Text register_,
                       std::string& answerPath);
  bool WriteGiftAdjust(Text account, Text mode, Text amount, Text method, Text receipt, Text clerk, Text register_,
                       std::string& answerPath);
  bool WriteGiftVoid(Text account, Text mode, Text receipt, Text clerk, Text register_, Text batchNo,
                     Text batchRefNo, Text itemNo, std::string& answerPath);
  bool WriteGiftBalance(Text account, Text mode, Text receipt, Text clerk, Text register_, std::string& answerPath);
  bool WriteGiftCombine(Text account, Text account2, Text mode, Text receipt, Text clerk, Text register_,
                        std::string& answerPath);
  bool WriteGiftReplace(Text account, Text account2, Text mode, Text receipt, Text clerk, Text register_,
                        std::string& answerPath);
  bool WriteGiftMultiIssue(Text accounts, Text rangeType, Text groupCount, Text accountCount, Text values,
                           Text modes, Text receipt, Text clerk, Text register_, std::string& answerPath);
  bool WriteGiftBatchClose(Text clerk, Text register_, std::string& answerPath);

  // The e-check requests (echeck_requests.h), XML documents written as
  // ".qvr" and answered as ".qva".
  bool WriteECheckVerify(Text checkType, Text idType, Text id, Text state, Text entry, Text routingNo,
                         Text accountNo, Text checkNo, Text micr, Text amount, Text saleAmount, Text clerk,
                         Text merchantId, std::string& answerPath);
  bool WriteECheckOverride(Text idType, Text id, Text state, Text micr, Text amount, Text saleAmount, Text clerk,
                           Text merchantId, std::string& answerPath);
  bool WriteECheckVoid(Text micr, Text amount, Text saleAmount, Text clerk, Text merchantId, std::string& answerPath);
  bool WriteECheckDeposit(Text verifiedCount, Text verifiedAmount, Text voidCount, Text voidAmount, Text clerk,
                          Text merchantId, std::string& answerPath);

 private:
  // Starts the server beside this program and waits, at most the services'
  // start wait, until it runs; raises, with the clerk's words, when it does
  // not.
  void StartServerProgram();
  bool ServerRunning() const;
  std::string RequestFolder();
  static std::string RequestContent(const std::string& text, const TRequestKind& kind);
  bool WriteLine(const char* code, const std::vector<std::string>& arguments, std::string& answerPath);
  bool WriteECheck(const char* type, const std::vector<std::string>& arguments, std::string& answerPath);
  static bool NameInUse(const std::string& folder, const std::string& name, const std::string& requestExtension,
                        const std::string& answerExtension, const TRequestKind& kind);

  std::unique_ptr<TVSKKDRini> settings_;
  TSubmissionServices services_;
};

}  // namespace quorlen
