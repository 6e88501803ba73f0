#pragma once
// The customer display's texts while a transaction is processed, in the PIN
// pad's short mark-up.
namespace quorlen {

inline constexpr const char* kPadProcessing =
    "<BR><BR><BR><CENTER>Processing Transaction<BR><BR>Please Wait...</CENTER>";
inline constexpr const char* kPadApproved = "<BR><BR><BR><BR><CENTER>Approved<BR><BR>Thank You!</CENTER>";
inline constexpr const char* kPadDeclined =
    "<BR><BR><BR><BR><CENTER><FONT COLOR=\"MAROON\">Transaction Declined</FONT></CENTER>";
// The processor was not reached: nothing was charged or refused.
inline constexpr const char* kPadNotSent =
    "<BR><BR><BR><BR><CENTER>Transaction Not Sent</CENTER>";
// The request may have reached the processor, and no answer came back.
inline constexpr const char* kPadOutcomeUnknown =
    "<BR><BR><BR><CENTER>Transaction Not Completed<BR><BR>Please See The Clerk</CENTER>";

}  // namespace quorlen
