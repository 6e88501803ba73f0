#pragma once
// Small pieces the processor links, the request readers and the report-query
// thread share: amounts for the local-server calls, the code text of the first
// local server's return codes with the fail-over from IP to modem, the ICVerify
// expiry/track field, the gift-card batch and reference numbers, the last gift
// transaction's reconciliation values, the search of a gift item to void, text
// cuts and a merchant's identity by its transaction folder.
//
// Each function reads the settings files afresh when it needs them, so it sees
// the current files. None raises: a failure is traced as
// "ERROR: <function>- <message>" and the function gives back the fallback
// named below.
#include <cstdint>
#include <string>

#include "common/store/original_rule.h"

namespace quorlen {

// An amount text in dollars as integer cents, read exactly: the value times
// 100, rounded half away from zero to two decimals and then cut toward zero
// ("19.99" 1999, "5" 500, "-1.25" -125, "0.005" 0). 0 for an empty text; 0 and
// a trace for a text that is not a decimal number.
int64_t StrToPennies(const std::string& amount);

// The text as the local-server calls take their text arguments; the empty
// text stays empty. (Texts cross that boundary as the same bytes.)
std::string WideStringEmpty(const std::string& text);

// "H" and the low 16 bits of the code, at least two digits ("H1024", "H39",
// "H05"). For a link failure (H1024, H1032, H39, H32) with `failOver` set,
// while the first processor's primary connection is "IP" and its secondary
// "MODEM", the two are swapped and the merchant settings saved, so the next
// connection dials.
std::string FormatKdrReturnCode(int32_t code, bool failOver);

// The ICVerify expiry/track field (upper-cased): 6 characters hold the expiry
// in characters 3 to 6 and no track; otherwise the expiry is the first 4
// characters and the track the rest.
std::string GetTrackData(const std::string& field);
std::string GetExpirationData(const std::string& field);

// The host transaction id and amount of the last approved gift-card
// transaction ("0+" given as "0"), read from this machine's database; false,
// both empty, when there is none.
bool GetGiftReconValues(std::string& transId, std::string& amount);

// The current gift-card batch number; empty on failure.
std::string GetGiftBatchNo();
// Raises the gift-card batch reference number in the server settings file and
// gives the new value. The counter is read from the file and written back on
// its own at this moment, so no other settings object's save can hand the same
// number out again. Raises EQuorlenError, with the cause (the file's lock
// held by another program, the file found cut, a write that failed), when the
// number could not be taken: a request is never sent without one.
std::string GetGiftBatchRefNo();
// Takes back a reference number whose request failed (never below 1).
void DecrementGiftBatchRefNo();
// Starts gift-card batch `batchNo` with the reference number 1, written
// straight into the file as the reference counter is. False (traced) when the
// file could not be written.
bool StartGiftBatch(int batchNo);

// The approved gift transaction (not itself a void) of the last approved gift
// batch, from three days ago to today, of this account that a gift void names
// by the original receipt and amount, by the one rule of originals
// (original_rule.h): a transaction a stored void took back is passed over,
// and like transactions nothing tells apart are Ambiguous. Found gives its
// batch number, batch reference number and host transaction id; otherwise the
// outputs stay untouched.
TOriginalOutcome FindGiftItemForVoid(const std::string& account, const std::string& amount,
                                     const std::string& receipt, std::string& batchNo, std::string& batchRefNo,
                                     std::string& itemNo);

// The last 10 / last 8 characters of a longer text, else the text.
std::string LastTenChars(const std::string& text);
std::string LastEightChars(const std::string& text);
// The first 16 characters, blanks around removed.
std::string FirstSixteenChars(const std::string& text);

// A merchant's identity by its transaction folder (compared without letter
// case and trailing separators). Under the first processor: the first merchant
// for the server's own transaction folder or a folder no merchant has,
// otherwise the first merchant with that folder. Under EFSNet the merchant id is
// the store id found the same way over the stores, and bank id and market type
// are empty. Empty for any other processor.
std::string GetMerchantIDForFolder(const std::string& folder);
std::string GetBankIDForFolder(const std::string& folder);
std::string GetMarketTypeForFolder(const std::string& folder);

}  // namespace quorlen
