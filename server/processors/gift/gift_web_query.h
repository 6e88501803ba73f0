#pragma once
// The queries of the gift-card processor's query interface: "OPCODE=" and the
// operation code, the operation's pairs in their fixed order with every value
// URL-encoded, the reconciliation pair of the last approved gift transaction
// when there is one, and the access value last.
#include <map>
#include <string>

namespace quorlen {

// The values of one request by key (ACT, CID, AMT, ...); a missing key is empty.
using TGiftQueryValues = std::map<std::string, std::string>;

// Letters and digits stay; every other byte is '%' and two upper-case hex digits.
std::string URLSafeChar(unsigned char byte);
std::string URLEncode(const std::string& text);
// The amount as the processor takes it: unchanged.
std::string FormatAmount(const std::string& amount);
// Today's date as YYYYMMDD and "120101", whatever the time of day.
std::string RequestDateTime();

// The query of `opCode` (ISS, RED, QINQ, VOID, MRET, TFER, COMB, ATV, JADJ,
// MULT). D_DTIME is filled here. `forTrace` gives the form that may be shown:
// ACT masked, without SID and PAS. An unknown code raises EQuorlenError.
std::string BuildGiftQuery(const std::string& opCode, TGiftQueryValues values, bool forTrace = false);

}  // namespace quorlen
