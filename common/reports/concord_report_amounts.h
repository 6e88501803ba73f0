#pragma once
// The amounts and counts of the EFSNet host reports. The service sends them as
// decimal texts; they are read exactly, as whole units of 1/10,000 of a
// dollar (the precision the reports work in), and summed as integers, so no
// amount ever passes through binary floating point.
#include <cstdint>
#include <string>

namespace quorlen {

// A decimal text ("12.5", " -3 ", "1.23456", "1e3") as units of 1/10,000,
// rounded half away from zero at the fourth decimal. False (`units`
// untouched) when it is no number or lies beyond the 64-bit range.
[[nodiscard]] bool ParseAmountUnits(const std::string& text, int64_t& units);

// Whole cents of an amount: the part below one cent dropped toward zero
// (12.349 gives 1234).
inline int64_t UnitsToCents(int64_t units) { return units / 100; }

// Whole cents of an amount text of the service. Raises EQuorlenError, naming
// the text, when it is no number.
int64_t AmountTextToCents(const std::string& text);

// The shortest decimal form: "25", "12.5", "-0.0001".
std::string UnitsToText(int64_t units);

// The two texts compared as amounts (one that does not read counts 0): -1, 0 or 1.
int CompareAmountTexts(const std::string& a, const std::string& b);

// A count text as an integer; 0 when it is no 32-bit whole number.
int CountValue(const std::string& text);
// A count or cents text of the reports' own rows; 0 when it is no 64-bit whole number.
int64_t WholeValue(const std::string& text);

}  // namespace quorlen
