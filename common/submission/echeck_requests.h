#pragma once
// The electronic-check requests as data: per TRANSACTIONTYPE the writer of
// TCCTermTrans that sends it and the elements that follow TRANSACTIONTYPE,
// in document order, each filled from the writer's argument of the same
// place. Every element is always written, also when empty, and each request
// ends with REFERENCE, the time of writing as "MM-DD-YY HH:NN:SS". One
// routine (BuildECheckRequest) walks a row.
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace quorlen {

struct TECheckLayout {
  const char* writer;
  const char* type;  // TRANSACTIONTYPE
  std::span<const char* const> elements;
};

std::span<const TECheckLayout> ECheckLayouts();
// The row of a TRANSACTIONTYPE; nullptr for none.
const TECheckLayout* FindECheckLayout(const std::string& type);

// The request document's text. Raises EQuorlenError when the number of
// arguments is not the row's.
std::string BuildECheckRequest(const TECheckLayout& layout, const std::vector<std::string>& arguments,
                               const LocalDateTime& now);

}  // namespace quorlen
