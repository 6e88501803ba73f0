#pragma once
// The small file of name=value lines that tells point-of-sale software how
// the transaction it started ended. Its account is masked; it is written
// whole, so the caller never reads half of it.
#include <string>
#include <utility>
#include <vector>

#include "terminal/receipts/rcpt_data.h"

namespace quorlen {

using TResultLines = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kResultFileErrorText = "An error occurred while creating the auto-close result file:  ";
inline constexpr const char* kNotCompletedText = "Transaction not completed";

// The lines of a completed transaction from its receipt data: result, type,
// approval, masked account, card brand (cards only), amount, AVS and
// card-verification results. Raises EQuorlenError for a card number whose
// brand cannot be read.
TResultLines CompletedResultLines(const Rcpt_Data& receipt);
TResultLines NotCompletedResultLines();

// Writes "NAME=value" lines ended by CR LF, leaving out lines whose value is
// empty, under a temporary name in the file's folder and then renamed over
// any old file. The folder must exist. Raises EQuorlenError naming the path
// when the file cannot be made.
void WriteResultFile(const std::string& path, const TResultLines& lines);

// The message of a failure, as the clerk sees it.
std::string ResultFileErrorMessage(const std::string& error, const std::string& path);

}  // namespace quorlen
