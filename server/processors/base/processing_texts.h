#pragma once
// The answer texts that request processing itself decides.
namespace quorlen {

inline constexpr const char* kTrainingApproval = "TRNING";
inline constexpr const char* kTrainingDecline = "Decline training transaction";
// Traced and answered as the approval text alike: point-of-sale software may compare it.
inline constexpr const char* kTrainingRefusal = "Unable to perform transaction in Training Mode";
inline constexpr const char* kOfflineApproval = "OFFLIN";
inline constexpr const char* kOfflineDeclineCode = "0QV";
inline constexpr const char* kOfflineDecline =
    "Transaction not allowed when Offline Processing is enabled";
inline constexpr const char* kInvalidStore = "Invalid Concord StoreID";
inline constexpr const char* kProcessingError = "Error processing transaction";
inline constexpr const char* kUnsupportedType = "Transaction type not supported";
inline constexpr const char* kUnsupportedGiftConnection = "Gift card connection type not supported";
inline constexpr const char* kHoldLineRequestName = "AHL^2.req";

}  // namespace quorlen
