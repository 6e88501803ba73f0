#include "common/submission/answer_file.h"

#include <pugixml.hpp>

#include <algorithm>
#include <optional>

#include "common/base/text_helpers.h"
#include "common/com/outcome_words.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

// The approval code, AVS and CV results that a first line of this length
// carries after its "Y" (1-based positions; 0 for none).
struct TApprovalLayout {
  std::size_t length;
  int avsPosition;
  int cvPosition;
};

constexpr TApprovalLayout kApprovalLayouts[] = {
    {7, 0, 0},
    {8, 8, 0},
    {9, 8, 9},
};

void ReadApprovedLine(const std::string& line, TAnswerResult& result) {
  if (UpperCase(result.message) == "APPROVEDOFFLINE") return;
  for (const TApprovalLayout& layout : kApprovalLayouts) {
    if (line.size() != layout.length) continue;
    result.approvalCode = SubText(line, 2, 6);
    if (layout.avsPosition == 0) return;
    result.message = result.approvalCode;
    result.avsResult = SubText(line, layout.avsPosition, 1);
    if (layout.cvPosition != 0) result.cvResult = SubText(line, layout.cvPosition, 1);
    return;
  }
}

// One element of an XML answer and where its text goes.
struct TXmlResultElement {
  const char* path;
  std::string TAnswerResult::*field;
};

constexpr const char* kSuccessPath = "/QVTRANSACTION/TRANSACTION/RESULT_SUCCESS";
constexpr const char* kDescriptionPath = "/QVTRANSACTION/TRANSACTION/RESULT_DESCRIPTION";

const TXmlResultElement kXmlResultElements[] = {
    {"/QVTRANSACTION/TRANSACTION/RESULT_APPROVALCODE", &TAnswerResult::approvalCode},
    {"/QVTRANSACTION/TRANSACTION/RESULT_AVSRESULTCODE", &TAnswerResult::avsResult},
    {"/QVTRANSACTION/TRANSACTION/RESULT_CVRESULTCODE", &TAnswerResult::cvResult},
    {"/QVTRANSACTION/TRANSACTION/RESULT_BATCHNO", &TAnswerResult::batchNumber},
    {"/QVTRANSACTION/TRANSACTION/RESULT_ITEMNO", &TAnswerResult::itemNumber},
};

std::string NodeText(const pugi::xml_document& document, const char* path) {
  return document.select_node(path).node().text().get();
}

// The name=value lines of an outcome, in the order they are added.
struct TResultValue {
  const char* name;
  std::string TAnswerResult::*field;
};

const TResultValue kResultValues[] = {
    {"APPROVAL", &TAnswerResult::approvalCode}, {"BATCH", &TAnswerResult::batchNumber},
    {"ITEM", &TAnswerResult::itemNumber},       {"DESCRIPTION", &TAnswerResult::message},
    {"AVSRESULT", &TAnswerResult::avsResult},   {"CVRESULT", &TAnswerResult::cvResult},
};

// A name=value line of a list: set, or removed when the value is empty.
void SetValue(std::vector<std::string>& lines, const std::string& name, const std::string& value) {
  const std::string key = UpperCase(name) + "=";
  for (auto line = lines.begin(); line != lines.end(); ++line) {
    if (UpperCase(line->substr(0, key.size())) != key) continue;
    if (value.empty()) {
      lines.erase(line);
    } else {
      *line = name + "=" + value;
    }
    return;
  }
  if (!value.empty()) lines.push_back(name + "=" + value);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The AVS and CV results at the end of an approved first-version line, cut
// from the message.
void ReadFirstVersionResults(const std::string& line, TAnswerResult& result) {
  if (UpperCase(result.message) == "APPROVEDOFFLINE") return;
  const std::size_t size = line.size();
  const char last = line[size - 1];
  if (IsDigit(last) || last == '\b' || size == 7) return;
  if (size > 1 && IsDigit(line[size - 2])) {
    result.avsResult = std::string(1, last);
    result.message = result.message.substr(0, result.message.size() - 1);
  } else if (size > 2) {
    result.avsResult = std::string(1, line[size - 2]);
    result.cvResult = std::string(1, last);
    result.message = result.message.substr(0, result.message.size() - 2);
  }
}

}  // namespace

std::string AnswerValue(const std::vector<std::string>& lines, const std::string& name) {
  const std::string key = UpperCase(name) + "=";
  for (const std::string& line : lines) {
    if (UpperCase(line.substr(0, key.size())) == key) return line.substr(key.size());
  }
  return std::string();
}

namespace {

// The flag that opens an answer line, after its opening quote, and the
// outcome it gives.
struct TAnswerFlag {
  char flag;
  TOutcome outcome;
};

constexpr TAnswerFlag kAnswerFlags[] = {
    {'Y', TOutcome::Approved},
    {'T', TOutcome::Approved},
    {'N', TOutcome::Declined},
};

// The outcome of a first line the server wrote whole, or nothing. The server
// writes a double quote, its flag, the text (the approval code and the AVS
// and CV results, a balance, or a decline's code and description, each
// cleared of quotes and control characters) and a closing quote, and no
// other quote. A line not so (a NUL or another control character in it, a
// lone quote, a line cut before its closing quote, plain bytes, no flag
// first) was not written whole: the request behind it may have been
// approved. A backspace just before the closing quote stays allowed: the
// first reading of an approval knows it.
std::optional<TOutcome> WholeLineOutcome(const std::string& rawLine) {
  if (rawLine.size() < 3 || rawLine.front() != '"' || rawLine.back() != '"') return std::nullopt;
  if (std::count(rawLine.begin(), rawLine.end(), '"') != 2) return std::nullopt;
  std::string inner = rawLine.substr(1, rawLine.size() - 2);
  if (inner.back() == '\b') inner.pop_back();
  if (inner.empty() || HasControlCharacter(inner)) return std::nullopt;
  for (const TAnswerFlag& flag : kAnswerFlags) {
    if (inner[0] == flag.flag) return flag.outcome;
  }
  return std::nullopt;
}

// The outcome both readings give before the approved line's results: no
// line or one not written whole (of unknown outcome), a declined line, or
// approved with the rest as message. A line without text of its own says
// what the table of outcomes gives its outcome.
TAnswerResult ReadFirstLine(const std::string& bytes, std::string& line) {
  TAnswerResult result;
  result.answerLines = SplitTextLines(bytes);
  if (result.answerLines.empty()) {
    result.message = kInvalidAnswerFile;
    return result;
  }
  line = RemoveCharacter(result.answerLines.front(), '"');
  const std::optional<TOutcome> outcome = WholeLineOutcome(result.answerLines.front());
  if (!outcome) {
    result.message = kInvalidAnswerFile;
    return result;
  }
  const std::string rest = line.substr(1);
  result.approved = *outcome == TOutcome::Approved;
  result.message = rest.empty() ? WordsOf(*outcome).unsaid : rest;
  return result;
}

}  // namespace

TAnswerResult ReadFirstVersionAnswer(const std::string& bytes) {
  std::string line;
  TAnswerResult result = ReadFirstLine(bytes, line);
  if (result.approved) ReadFirstVersionResults(line, result);
  return result;
}

void SetApprovalEntry(std::vector<std::string>& lines, const std::string& message) {
  if (AnswerValue(lines, "APPROVAL").empty()) SetValue(lines, "APPROVAL", message);
}

TAnswerResult ReadCommaSeparatedAnswer(const std::string& bytes) {
  std::string line;
  TAnswerResult result = ReadFirstLine(bytes, line);
  if (result.approved) ReadApprovedLine(line, result);
  return result;
}

TAnswerResult ReadXmlAnswer(const std::string& bytes) {
  TAnswerResult result;
  pugi::xml_document document;
  (void)document.load_buffer(bytes.data(), bytes.size());
  for (const TXmlResultElement& element : kXmlResultElements) result.*element.field = NodeText(document, element.path);
  result.approved = NodeText(document, kSuccessPath) == std::string("T");
  result.message = result.approved ? result.approvalCode : NodeText(document, kDescriptionPath);
  return result;
}

void AddResultValues(std::vector<std::string>& lines, const TAnswerResult& result) {
  for (const TResultValue& value : kResultValues) SetValue(lines, value.name, result.*value.field);
}

}  // namespace quorlen
