/*
 * Joins internal result codes, HRESULTs, string ids and texts through one constant table per
 * server. On the way out of a call, MapResultToHResult turns a code into the HRESULT; on the
 * reporting side, ReportComError goes from that HRESULT to a string id, and SetErrorInfoFromString
 * from the id to the text it hands to SetThreadErrorInfo. The look-ups walk the rows from the top
 * and take the first match, so a row added with a value already present would be shadowed by the
 * earlier one. They keep no state of their own between calls.
 */
#include "linkservers/support/com_errors.h"

#include "platform/error_info.h"

namespace quorlen {

namespace {

// Takes the value unsigned because 0x80040001 and its like lie above the largest signed 32-bit
// number. Being constexpr, it lets the whole table be a compile-time constant.
constexpr HRESULT R(std::uint32_t value) { return MakeHResult(value); }

// Texts are the server's string table as it stands, double blanks, spelling
// and trailing blanks included.
constexpr TComErrorRow kKdrComRows[] = {
    {0, 0, 100, "KdrCom"},
    {0, 0, 132, "KdrCom V2.0 (Build 20)"},
    {-1001, R(0x80040001), 101, "Error initializing modem.  Check modem and the port"},
    {-1002, R(0x80040002), 102, "Error Sending data thru Modem"},
    {-1003, R(0x80040003), 103, "Error in Routing Data"},
    {-1004, R(0x80040004), 104, "Invalid parameter passed"},
    {-1005, R(0x80040005), 105, "Invalid sharing right for file"},
    {-1006, R(0x80040006), 106, "Invalid file right given"},
    {-1007, R(0x80040007), 107, "Error opening Transactio or INI File"},
    {-1008, R(0x80040008), 108, "Error dialing Host. Number might be busy.  Try later"},
    {-1009, R(0x80040009), 109, "Error in Response message from Host"},
    {-1010, R(0x80040010), 110, "Error resetting modem settings"},
    {-1011, R(0x80040011), 111, "Error writing record to Transaction File"},
    {-1012, R(0x80040012), 112, "Error allocating memory.  Probably insufficient memory"},
    {-1013, R(0x80040013), 113, "Error Opening Port.  Check port settings in INI"},
    {-1014, R(0x80040014), 114, "Port Already Open.  Might be in use by some other App"},
    {-1015, R(0x80040015), 115, "Invalid Phone number in INI"},
    {-1016, R(0x80040016), 116, "Busy wait signal"},
    {-1017, R(0x80040017), 117, "No Dial Tone from Modem."},
    {-1018, R(0x80040018), 118, "ENQ not received from HOST"},
    {-1019, R(0x80040019), 119, "EOT from Host when sent ENQ"},
    {-1020, R(0x80040020), 120, "Connection Timed out"},
    {-1021, R(0x80040021), 121, "Could not detect a Modem"},
    {-1022, R(0x80040022), 122, "Carrier signal lost"},
    {-1023, R(0x80040023), 123, "No response from HOST"},
    {-1024, R(0x80040024), 124, "Busy...."},
    {-1025, R(0x80040025), 125, "No CARRIER Detected"},
    {-1026, R(0x80040026), 126, "Error in Modem"},
    {-1027, R(0x80040027), 127, "Error connecting HOST"},
    {-1028, R(0x80040028), 128, "Unknown Error."},
    {-1029, R(0x80040029), 129, "All routes bad.  Try later"},
    {-1030, R(0x80040030), 130, "Server Not Running"},
    {-1031, R(0x80040031), 131, "Error Creating Sever Thread.  May be not enough memory"},
    {-1032, R(0x80040032), 133, "ZipCode cannot be empty for keyed transactions"},
    {-1033, R(0x80040033), 134,
     "Invalid Check Type.  Should be 1 to 8.  TARNWELL CHECK'S should be Business or Personal.  1 for "
     "Personal and 2 for Business."},
    {-1034, R(0x80040034), 135, "Ecommerce supported only for Keyed Transactions"},
    {-1035, R(0x80040035), 136, "ZipCode or Receipt not found.  Both are required for ECom Transactions."},
    {-1036, R(0x80040036), 137, "Receipt Number not found.  Its must for Transaction with Card Not Present."},
    {-1037, R(0x80040037), 138, "ECommerce transactions cannot be recurring"},
    {-1038, R(0x80040038), 139, "Recurring supported only for Keyed Transactions"},
    {-1039, R(0x80040039), 149, "Receipt Number not found.  Its must for transactions with Card Not Present."},
    {-1040, R(0x80040040), 150, "Card Should be present for Swiped Transactions"},
    {-1041, R(0x80040041), 151, "For Ecommerce Transaction Card Present cannot be TRUE"},
    {-1042, R(0x80040042), 153, "Invalid CVV2 Presence Indicator. Should be 0,1,2 or 9"},
    {-1043, R(0x80040043), 154, "Invalid Check Number.  Check Number is a must for Tarnwell Check's"},
    {-1044, R(0x80040044), 152, "Expiry Date is a must for KEYED Transactions"},
    {-1045, R(0x80040045), 155, "Not a valid Account Number.  Account number should not be empty. "},
    {-2001, R(0x80040201), 140, "Either Date & Time both should be present or none should be present"},
    {-2002, R(0x80040202), 141,
     "Invalid Override Transaction. Credit Card & Purchase Card override only on Purchase, Return & Force.  "
     "Debit Card Override only on Purchase & Return"},
    {-2003, R(0x80040203), 142,
     "Invalid Reversal.  lTranTypeToReverse shoule be 1, 2 or 3 for Purchase, Return & Override Respectively."},
    {-2004, R(0x80040204), 143, "Only Visa Card Transactions can be Reversed"},
    {-2005, R(0x80040205), 144, "Customer Code is a must for Purchase Card Transactions"},
    {-2006, R(0x80040206), 145, "This Transaction is currently not Supported"},
    {-3001, R(0x80040301), 146, "Batch Total MisMatch.  Might be bcoz of a missing Transaction."},
    {-3002, R(0x80040302), 147, "Host returned same response for two consecutive requests"},
    {-3003, R(0x80040303), 148, "Host has reversed the previous transaction."},
    {-3004, R(0x80040304), 156, "Mismatch between CVV2 Presence Indicator and Value"},
    {-4000, R(0x80040400), 157, "VPN Connect failed"},
    {-4001, R(0x80040401), 158, "VPN Profile not found"},
    {-4002, R(0x80040402), 159, "VPN Invalid Password"},
    {-4003, R(0x80040403), 160, "Unable to control VPN when GUI iterface is running"},
    {-4004, R(0x80040404), 161, "VPN Connection Timeout"},
    {-4005, R(0x80040405), 162, "Invalid paremeter when controlling VPN"},
    {-4006, R(0x80040406), 163, "VPN Not connected"},
    {-4007, R(0x80040407), 168, "VPN Error"},
    {-4008, R(0x80040408), 164, "IP Connection refused"},
    {-4009, R(0x80040409), 165, "IP Connection timeout"},
    {-4010, R(0x80040410), 166, "IP Connection dropped"},
    {-4011, R(0x80040411), 167, "Invalid IP Packet received"},
    {-4012, R(0x80040412), 169, "WINSOCK Error"},
    {-4013, R(0x80040413), 170, "IP send data failed"},
    {-4014, R(0x80040414), 171, "IP receive data failed"},
    {-4015, R(0x80040415), 172, "Missing or invalid IP configuration settings"},
    {0, R(0x80040416), 173, "ECheck transactions require a TWL Gateway connection"},
};

}  // namespace

// The vocabulary is made once, on the first call, even when several threads arrive together, and
// lasts until the program ends. That lifetime matters: CComErrorReporter and the default arguments
// hold it by reference, and its Rows only point at kKdrComRows.
const TComErrorVocabulary& KdrComErrors() {
  static const TComErrorVocabulary vocabulary{kKdrComRows, kUnknownErrorResult};
  return vocabulary;
}

// The table has to be searched, since the HRESULT does not follow from the code by arithmetic:
// -1010 pairs with 0x80040010, whose last digits are hexadecimal and mean 16.
HRESULT MapResultToHResult(std::int32_t code, const TComErrorVocabulary& vocabulary) {
  // Answered before the walk, because a row with code 0 holds a text alone or an HRESULT that
  // methods return directly, and must not be taken as the match for success.
  if (code == 0) return S_OK;
  for (const TComErrorRow& row : vocabulary.Rows) {
    if (row.Code == code) return row.Result;
  }
  // Reached by positive codes as well as by negative ones such as -1046. In KdrCom's vocabulary
  // the answer 0x80040028 is itself a row, so even an unlisted code ends with the text of id 128.
  return vocabulary.Unknown;
}

int ErrorStringId(HRESULT result, const TComErrorVocabulary& vocabulary) {
  // Success values must stop here: the rows for the server's name and version carry result 0, so
  // S_OK would otherwise match the first of them and return id 100, "KdrCom", as an error text.
  if (!Failed(result)) return 0;
  for (const TComErrorRow& row : vocabulary.Rows) {
    if (row.Result == result) return row.StringId;
  }
  return 0;
}

// Finds the name and version texts too, as it looks at the id alone. The ids do not follow the row
// order (168 stands between 163 and 164), so the rows cannot be indexed by id.
std::string LoadComString(int stringId, const TComErrorVocabulary& vocabulary) {
  for (const TComErrorRow& row : vocabulary.Rows) {
    if (row.StringId == stringId) return row.Text;
  }
  return "";
}

// For 0x80040410 the id is 166 and the description becomes "IP Connection dropped". S_FALSE passes
// the test below but is no failure, so it gets id 0 and is dropped in the next step.
void CComErrorReporter::ReportComError(HRESULT result) const {
  if (result == S_OK) return;
  SetErrorInfoFromString(ErrorStringId(result, vocabulary_));
}

void CComErrorReporter::SetErrorInfoFromString(int stringId) const {
  if (stringId == 0) return;
  const std::string text = LoadComString(stringId, vocabulary_);
  // An id the table lacks gives an empty text; skipping it keeps an earlier description instead of
  // blanking it.
  if (!text.empty()) SetThreadErrorInfo(text);
}

// Looks only in KdrCom's table; a server with a table of its own needs a CComErrorReporter built
// on that vocabulary.
void ReportComError(HRESULT result) { CComErrorReporter().ReportComError(result); }

}  // namespace quorlen
