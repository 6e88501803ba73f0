#pragma once
// The request format of XML documents: a root "QVTRANSACTION" with one
// "TRANSACTION" element per transaction. File requests are ".QVR" files (hold
// ".QVHLD", answer ".QVA"); an IP request is one document received over TCP.
// The answer is one document with one TRANSACTION per answered transaction.
#include <pugixml.hpp>

#include <string>
#include <vector>

#include "server/intake/request_file.h"

namespace quorlen {

class TQVXMLRequestFile : public TRequestFile {
 public:
  TQVXMLRequestFile();

  // A document that cannot be loaded is answered here at once (one declined
  // TRANSACTION with the parser's errors) and the result is false, so the
  // caller does nothing more with the request.
  bool Load(TRequest& request) override;
  void AddTransactionResultToAnswerFile(TQVTran& tran) override;
  // Writes the answer file (or sends the reply); always true.
  bool Finish(TRequest& request) override;
  int Count() override;
  // False for a TRANSACTION that cannot be read or whose type this format
  // does not accept; that transaction gets no answer of its own.
  bool GetTran(int index, TQVTran& tran) override;
  // The TRANSACTIONTYPE text of transaction `index`.
  std::string DebugTestTransaction(int index) override;
  const TRequestFileProtocol* Protocol() const override;
  int CountRequestTransactions(const std::string& requestText) override;
  int CountJournalAnswers(const std::string& journal) override;
  std::string AnswerFromJournal(const std::string& journal) override;

  // The answer document as it is written or sent.
  std::string AnswerText();

 private:
  bool LoadHldFile();
  bool LoadMemory(const std::string& text);
  bool ParseDocument(const char* data, std::size_t size);
  bool ParseFile(int index, TQVTran& tran);
  void CompleteTran(TQVTran& tran);
  // The answer is the document, not a list of lines.
  std::string AnswerFileBytes() override;
  std::string IPReply() override;
  // An answer this format gives itself, without processing: traced,
  // audited and answered.
  void AnswerOwnRefusal(TQVTran& refusal);
  void AttachAnswerRoot();
  std::string ErrorListText() const;

  pugi::xml_document request_;
  std::vector<std::string> parseErrors_;
  std::vector<pugi::xml_node> transactions_;
  pugi::xml_document answer_;
  // Holds the answer's root until the answer is finished.
  pugi::xml_document answerRootHolder_;
  pugi::xml_node answerRoot_;
  bool rootAttached_ = false;
  int answered_ = 0;
};

}  // namespace quorlen
