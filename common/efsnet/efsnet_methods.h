#pragma once
// Every method of the EFSNet web service that the system calls: its name as
// the service spells it, the number of its inputs (texts, after the three
// credentials) and the client's members that receive its outputs, in SOAP
// order. One routine of the client walks a row to make the call.
#include <string>
#include <vector>

namespace quorlen {

// The client's output members; `Discarded` is a text of the call itself.
enum class TEfsNetOutput {
  ResultCode,
  ResultMessage,
  TransactionID,
  BalanceAmount,
  AVSResponseCode,
  CVVResponseCode,
  ApprovalNumber,
  AuthorizationNumber,
  TransactionDate,
  TransactionTime,
  ProcessedAmount,
  QueryOutput1,
  QueryOutput2,
  FileLocation,
  Discarded,
};

struct TEfsNetMethodRow {
  const char* name;
  int inputs;
  std::vector<TEfsNetOutput> outputs;
};

const std::vector<TEfsNetMethodRow>& EfsNetMethods();
// The row of a method name (as written); null for a name that is not a row.
const TEfsNetMethodRow* FindEfsNetMethod(const std::string& name);

}  // namespace quorlen
