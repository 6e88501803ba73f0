#pragma once
// The server's answer to a transaction as the terminal reads it: the first
// line of a comma-separated answer file, or the RESULT_ elements of an XML
// answer, and the name=value lines the terminal hands on with the outcome.
#include <string>
#include <vector>

#include "common/com/wait_ends.h"

namespace quorlen {

struct TAnswerResult {
  bool approved = false;
  std::string message;
  std::string approvalCode;
  std::string avsResult;
  std::string cvResult;
  std::string batchNumber;
  std::string itemNumber;
  // Every line of a comma-separated answer file; none for an XML answer.
  std::vector<std::string> answerLines;
};

// A comma-separated answer file's bytes: its lines, and the outcome of the
// first with every double quote removed. "Y" or "T" first is approved, "N"
// declined; seven, eight or nine characters are "Y", the approval code and
// the AVS and CV results. A file without lines, or whose first line the
// server did not write whole (a control character, an odd number of quotes,
// no flag first), is kInvalidAnswerFile, of unknown outcome: never a decline.
TAnswerResult ReadCommaSeparatedAnswer(const std::string& bytes);

// The same file as the first version of the answer reading takes it: an
// approved line's AVS and CV results are its last one or two characters when
// the digit tests say so (not after a last digit, nor in a line of seven
// characters, nor in "APPROVEDOFFLINE"), and they are cut from the message;
// the approval code is not separated from it.
TAnswerResult ReadFirstVersionAnswer(const std::string& bytes);

// An XML answer file's bytes; an element that is missing (or a document that
// does not load) reads as empty.
TAnswerResult ReadXmlAnswer(const std::string& bytes);

// Adds the lines "APPROVAL", "BATCH", "ITEM", "DESCRIPTION" (the message),
// "AVSRESULT" and "CVRESULT", each as name=value and only when its value is
// not empty; an empty value removes a line of that name instead.
void AddResultValues(std::vector<std::string>& lines, const TAnswerResult& result);
// The value of a name=value line (the name in any case); empty when there is none.
std::string AnswerValue(const std::vector<std::string>& lines, const std::string& name);
// The first version's only entry: "APPROVAL" set to the message when the
// lines have none or an empty one.
void SetApprovalEntry(std::vector<std::string>& lines, const std::string& message);

}  // namespace quorlen
