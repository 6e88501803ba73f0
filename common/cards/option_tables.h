#pragma once
// The customer's state as the number a check-verification service expects,
// and the conversions between the names the server's setup dialog shows and
// the indexes the server settings store (check-verification service,
// address-verification / card-code support).
#include <string>

namespace quorlen {

// The two check-verification services of the first processor number the
// states their own way; every other service uses the common numbering.
inline constexpr int CheckVerTarnwellDL = 8;
inline constexpr int CheckVerTarnwellMICR = 9;

// A state given as its number 0..99 passes unchanged (true, also for 0).
// Otherwise the two-letter abbreviation (upper case, exactly) is looked up in
// the column of the service; true when it gives a code other than 0. A text
// that is neither a number 0..99 nor two characters long gives false and
// leaves `code` as it was.
bool StateToCheckStateCode(const std::string& state, int service, int& code);

// The index to store for a service name: always 1 while EFSNet is the
// credit-card processor (it has one service); otherwise the position of the
// name (exact comparison), 0 for an unknown name.
int CheckVerTypeIndex(const std::string& name);
// The name to show for a stored index; "0" for an index outside 0..10.
std::string CheckVerTypeName(int index);

// "None" 0, "AVS only" 1, "AVS & CVC\CVV2" 2; any other text 0.
int AvsCvv2SupportIndex(const std::string& name);
// 1 and 2 give their names; every other index "None".
std::string AvsCvv2SupportName(int index);

}  // namespace quorlen
