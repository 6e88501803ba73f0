#pragma once
// What a report list tells its caller when its load from the server gave no
// rows, so that a server that did not answer never reads as a period without
// transactions.
#include <string>

#include "common/store/data_packet.h"

namespace quorlen {

inline constexpr const char* kQueryTimedOut = "Transaction time-out";
inline constexpr const char* kQueryAnswerUnreadable = "The server's answer to the report query could not be read";
inline constexpr const char* kQueryLoadFailed = "The server could not load the report";

// The error text of one load from the server: "Transaction time-out" when no
// answer came, ours when the answer was not a packet or its RESULT/SUCCESS
// says "F"; empty when the rows came.
std::string ReportQueryError(bool answered, const TDataPacketRead& read);

}  // namespace quorlen
