/*
 * Turns a numeric response code into its display text by searching a constant table, with one
 * shared text for a code that has no entry.
 */
#include <utility>

#include "common/efsnet/efsnet_concord.h"

namespace quorlen {

namespace {

// The service's response codes; 11001 is the client's own (a result file that
// never loaded).
constexpr std::pair<std::int32_t, const char*> kResponseCodes[] = {
    {0, "APPROVED"},
    {1, "Transaction previously approved"},
    {128, "Authentication required"},
    {256, "Transaction declined"},
    {257, "Insufficient funds"},
    {258, "Invalid card number, MICR number or routing number"},
    {259, "Card expired"},
    {260, "Contact financial institution"},
    {261, "Authentication failed"},
    {262, "Unable to authenticate"},
    {263, "Stop payment"},
    {1023, "Generic processor error"},
    {1024, "General error"},
    {1025, "Internal error"},
    {1026, "Communications error, try again"},
    {1027, "Communications failure"},
    {1028, "Duplicate ReferenceNumber"},
    {1029, "Invalid merchant"},
    {1030, "Invalid request"},
    {1031, "Invalid StoreID"},
    {1032, "Invalid StoreKey"},
    {1033, "Invalid processor"},
    {1034, "Invalid transaction"},
    {1035, "Transaction not permitted"},
    {1036, "A query is already in process"},
    {8191, "Unknown error"},
    {TConcord::kResponseTimedOut, "Process timed out"},
};

}  // namespace

// Needs no client object and no order in the table: 257 gives "Insufficient funds" wherever its
// row stands.
std::string TConcord::ResultCodeText(std::int32_t code) {
  for (const auto& [value, text] : kResponseCodes) {
    if (value == code) return text;
  }
  // A code without a row, such as 2 or a negative one, ends here and reads the same as 8191, so
  // the caller always gets a text that is not empty.
  return "Unknown error";
}

}  // namespace quorlen
