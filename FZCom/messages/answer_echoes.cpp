#include "FZCom/messages/answer_echoes.h"

#include <algorithm>

namespace quorlen {

namespace {

// Named for this file alone: the library's files are also compiled a few to a
// unit, beside the request's and the response's own helpers.
constexpr std::size_t EchoIndex(TFZAnswerField field) { return static_cast<std::size_t>(field); }

// Where a request keeps the value its answer echoes in each field (the code
// is the one it is packed with).
struct TEchoSource {
  TFZAnswerField Field;
  const std::string& (CFZRequest::*Value)() const;
};
constexpr TEchoSource kSources[] = {
    {TFZAnswerField::Register, &CFZRequest::GetRegister},
    {TFZAnswerField::BatchNo, &CFZRequest::GetBatchNo},
    {TFZAnswerField::BatchRefNo, &CFZRequest::GetBatchRefNo},
    {TFZAnswerField::Account, &CFZRequest::GetAccountNo},
    {TFZAnswerField::PurchAmt, &CFZRequest::GetPurchaseAmount},
};

}  // namespace

std::string FZEchoedAccount(const std::string& accountHeader) {
  return accountHeader.empty() ? accountHeader : accountHeader.substr(1);
}

TFZAnswerValues FZEchoValuesOf(const CFZRequest& request, const std::string& code) {
  TFZAnswerValues own{};
  own[EchoIndex(TFZAnswerField::Code)] = code;
  for (const TEchoSource& source : kSources) own[EchoIndex(source.Field)] = (request.*source.Value)();
  return own;
}

bool FZNamesAnother(std::string_view frame, const TFZAnswerValues& own) {
  const TFZFrame read = ReadFZFrame(frame);
  if (read.Row == nullptr || !read.Whole) return false;
  const TFZEchoRow* row = FZEchoRowOf(own[EchoIndex(TFZAnswerField::Code)]);
  if (row == nullptr) return false;
  return std::any_of(row->Echoes.begin(), row->Echoes.end(), [&](TFZAnswerField field) {
    const std::string& echoed = read.Value(field);
    // The account header begins with the entry letter, which tells no request from another.
    const std::string value = field == TFZAnswerField::Account ? FZEchoedAccount(echoed) : echoed;
    const std::string& sent = own[EchoIndex(field)];
    // A field either side leaves empty tells nothing: the host may fill in
    // what the request did not send (a void's amount).
    return !value.empty() && !sent.empty() && value != sent;
  });
}

}  // namespace quorlen
