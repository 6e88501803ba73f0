/*
 * Gives FennickCom's result codes their HRESULTs and texts. The HRESULTs are worked out at compile
 * time: Row asks Rule for each code's value, and Rule looks at the exceptions first and the ranges
 * second. The finished rows form one vocabulary, which both the mapping of a code and the
 * reporting of an HRESULT's text use, so the two cannot disagree about a row.
 */
#include "FZCom/com/fz_errors.h"

namespace quorlen {

namespace {

// One run of consecutive codes that share a base. The codes are negative, so First is the larger
// number: -1001 is First and -1045 is Last.
struct TRange {
  std::int32_t First;  // the range's codes run from First down to Last
  std::int32_t Last;
  std::uint32_t Base;
};

// The ranges do not overlap, so their order does not matter. Each is shorter than 100 codes, which
// keeps the last two digits unique within a range, and each base ends in a zero byte, so adding
// the digits cannot carry into it.
constexpr TRange kRanges[] = {
    {-1001, -1045, 0x80040000},
    {-2001, -2006, 0x80040200},
    {-3001, -3003, 0x80040300},
    {-10001, -10014, 0x80041000},
};

// The three codes the rule does not give.
struct TException {
  std::int32_t Code;
  std::uint32_t Result;
};
// The rule would give these codes 0x80041010, 0x80041011 and 0x80041012. The table hands out the
// same three values in another order, so no two codes of the range share an HRESULT.
constexpr TException kExceptions[] = {{-10010, 0x80041011}, {-10011, 0x80041012}, {-10012, 0x80041010}};

// Must stay constexpr: the row table and the static_asserts below call it at compile time.
constexpr HRESULT Rule(std::int32_t code) {
  for (const TException& e : kExceptions) {
    if (e.Code == code) return MakeHResult(e.Result);
  }
  // Reached only by codes that are no exception. The exceptions also lie inside the last range, so
  // searching the ranges first would give them the plain rule's values.
  for (const TRange& r : kRanges) {
    if (code <= r.First && code >= r.Last) {
      // The code is negated before the remainder is taken, so the digits are not negative. For
      // -1045 they are 45, and 4 * 16 + 5 is 0x45, which gives 0x80040045.
      const std::uint32_t digits = static_cast<std::uint32_t>(-code % 100);
      return MakeHResult(r.Base + (digits / 10) * 16 + digits % 10);
    }
  }
  // Zero is a success value, so a row whose code lies outside the ranges would map to success. A
  // new code needs a range or an exception before it gets a row.
  return 0;
}

constexpr TComErrorRow Row(std::int32_t code, int stringId, const char* text) {
  return {code, Rule(code), stringId, text};
}

// Checks the step from 9 to 10, where decimal digits read as hexadecimal part from plain addition.
static_assert(Rule(-1009) == MakeHResult(0x80040009) && Rule(-1010) == MakeHResult(0x80040010));
static_assert(Rule(-10012) == MakeHResult(0x80041010) && Rule(-2006) == MakeHResult(0x80040206));

// The server's string table as it stands; the ids 115 and 147 to 155 have no text.
constexpr TComErrorRow kFennickComRows[] = {
    {0, 0, 100, "FennickCom"},
    Row(-1001, 101, "Modem Initialization Failed"),
    Row(-1002, 102, "Error sending data through modem"),
    Row(-1003, 103, "Error in Routing Data"),
    Row(-1004, 104, "Invalid parameter passed"),
    Row(-1005, 105, "Invalid functional share"),
    Row(-1006, 106, "Invalid file right given"),
    Row(-1007, 107, "Error opening INI or Transaction file"),
    Row(-1008, 108, "Error dialing host,number might be busy.Try later"),
    Row(-1009, 109, "Error in response message from host"),
    Row(-1010, 110, "Error in resetting modem settings"),
    Row(-1011, 111, "Error writing transaction file"),
    Row(-1012, 112, "Error allocating memory.Probably insufficient memory"),
    Row(-1013, 113, "Error in opening port"),
    Row(-1014, 114, "Port already open..Might be used by some other application"),
    Row(-1015, 115, ""),
    Row(-1016, 116, "Busy Wait signal"),
    Row(-1017, 117, "No dial tone in Modem"),
    Row(-1018, 118, "ENQ not received from Host"),
    Row(-1019, 119, "EOT from Host when sent ENQ"),
    Row(-1020, 120, "Connection TimeOut"),
    Row(-1021, 121, "Could not detect a Modem"),
    Row(-1022, 122, "Carrier signal lost"),
    Row(-1023, 123, "No response from host"),
    Row(-1024, 124, "Busy...."),
    Row(-1025, 125, "No Carrier detected"),
    Row(-1026, 126, "Error in Modem"),
    Row(-1027, 127, "Error connecting to Host"),
    Row(-1028, 128, "Unknown Error"),
    Row(-1029, 129, "All routes are bad.. Try later"),
    Row(-1030, 130, "Server Not Running"),
    Row(-1031, 131, "Error creating Server Thread.Insufficient Memory"),
    Row(-1032, 133, "Error in Transaction Header Group"),
    Row(-1033, 134, "Error in Amount Transaction Group"),
    Row(-1034, 135, "Error in Demographics group"),
    Row(-1035, 136, "Error in ProductDefinition Group"),
    Row(-1036, 137, "Error in ProductAmountDefinition Group"),
    Row(-1037, 138, "Error in Void Specific Values group"),
    Row(-1038, 139, "Error in Account Header group"),
    Row(-1039, 149, ""),
    Row(-1040, 150, ""),
    Row(-1041, 151, ""),
    Row(-1042, 153, ""),
    Row(-1043, 154, ""),
    Row(-1044, 152, ""),
    Row(-1045, 155, ""),
    Row(-2001, 140, "Error in Associated Account Group"),
    Row(-2002, 141, "Error in MultipleAccount group"),
    Row(-2003, 142, "Error in MultipleAccountwithValue group"),
    Row(-2004, 143, "Error in AdjustmentSpecific group"),
    Row(-2005, 144, "Error in TipCrossReference Group"),
    Row(-2006, 145, "Error in Hold Group"),
    Row(-3001, 146, "FZCOM V1.0(Build 8)"),
    Row(-3002, 147, ""),
    Row(-3003, 148, ""),
    Row(-10001, 132, "Error in Register Header group"),
    Row(-10002, 133, "Error in Transaction Header Group"),
    Row(-10003, 134, "Error in Amount Transaction Group"),
    Row(-10004, 135, "Error in Demographics group"),
    Row(-10005, 136, "Error in ProductDefinition Group"),
    Row(-10006, 137, "Error in ProductAmountDefinition Group"),
    Row(-10007, 138, "Error in Void Specific Values group"),
    Row(-10008, 139, "Error in Account Header group"),
    Row(-10009, 140, "Error in Associated Account Group"),
    Row(-10010, 141, "Error in MultipleAccount group"),
    Row(-10011, 142, "Error in MultipleAccountwithValue group"),
    Row(-10012, 143, "Error in AdjustmentSpecific group"),
    Row(-10013, 144, "Error in TipCrossReference Group"),
    Row(-10014, 145, "Error in Hold Group"),
};
// One row for zero, then 45, 6, 3 and 14 rows for the four ranges, make 69.
static_assert(std::size(kFennickComRows) == 69);

}  // namespace

const TComErrorVocabulary& FennickComErrors() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const TComErrorVocabulary vocabulary{kFennickComRows, kUnknownErrorResult};
  return vocabulary;
}

HRESULT FZMapResultToHResult(std::int32_t code) { return MapResultToHResult(code, FennickComErrors()); }

void FZReportComError(HRESULT result) { CComErrorReporter(FennickComErrors()).ReportComError(result); }

}  // namespace quorlen
