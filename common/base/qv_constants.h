#pragma once
// The vocabulary every program of the system shares: versions, bank ids,
// connection types, fixed folders and files, request codes, card and
// transaction names, report codes, history names and codes, EFSNet method
// names, right names, event sources and the built-in key material.
//
// Units refer to these by name and never repeat the literals, so a value can
// only ever differ between programs by changing it here. Everything is
// constexpr: it exists before any code runs and is read from every thread
// without locking.
//
// Lists are std::array in their fixed order, indexed from 0. Where a list holds
// the same text twice ("CC Void" in HistoryTypeNames, "Setup" in RightNames)
// both entries are kept: the position carries meaning, and a look-up by text
// (IndexOfConstant) finds the first.
#include <array>
#include <cstddef>
#include <string_view>

namespace quorlen {

// Version texts. The history converter is released with its own full version.
inline constexpr const char* VersionFull = "6.1.2";
inline constexpr const char* VersionShort = "6.1";
inline constexpr const char* ConverterVersionFull = "6.1.0";

// Bank ids a merchant of the first processor may have; the server refuses to
// start with any other.
inline constexpr auto ValidBankIds = std::to_array<const char*>({
    "213500", "025600", "095000", "088600", "073000", "083000", "098200", "099700", "276500"});

// Connection-type codes of the merchant and gift-card settings.
inline constexpr const char* ConnTypeModem = "MODEM";
inline constexpr const char* ConnTypeIP = "IP";
inline constexpr const char* ConnTypeIPVPN = "IPVPN";
inline constexpr const char* ConnTypeIPSSL = "IPSSL";
// IPTYPE when the settings file has none: the VPN when either connection
// type is IP, otherwise the SSL gateway.
constexpr const char* DefaultIPType(std::string_view commTypePrimary, std::string_view commTypeSecondary) {
  return commTypePrimary == ConnTypeIP || commTypeSecondary == ConnTypeIP ? ConnTypeIPVPN : ConnTypeIPSSL;
}

// The action codes with which the first processor carries a transaction
// out; "0NC" approves it without capturing it into the batch, so its answer
// has no batch or item number.
inline constexpr auto FirstProcessorApprovals = std::to_array<std::string_view>({"000", "0P1", "006", "0NC"});
inline constexpr std::string_view FirstProcessorNotCaptured = "0NC";
constexpr bool IsFirstProcessorApproval(std::string_view actionCode) {
  for (const std::string_view code : FirstProcessorApprovals) {
    if (code == actionCode) return true;
  }
  return false;
}

// Defaults of the first processor's IP keys. Deliberately names and an address
// that can never reach a real host: an installation must configure its
// gateway, so nothing is sent anywhere until it does.
inline constexpr const char* TwlHostPrimary = "primary.gateway.tarnwell.example";
inline constexpr const char* TwlHostSecondary = "secondary.gateway.tarnwell.example";
inline constexpr const char* TwlHostAddress = "192.0.2.10";
inline constexpr const char* TwlHostPort = "18128";

// Entries of the connection-type choice in the server's setup dialog.
inline constexpr const char* ConnCaptionIPVPN = "IP/VPN";
inline constexpr const char* ConnCaptionIPVPNBackup = "IP/VPN with Modem Backup";
inline constexpr const char* ConnCaptionIPGateway = "IP Gateway";
inline constexpr const char* ConnCaptionIPGatewayBackup = "IP Gateway with Modem Backup";
inline constexpr const char* ConnCaptionModem = "Modem";

// Prompts of the terminal's card and check fields.
inline constexpr const char* PromptSwipeCredit = "-- SWIPE CREDIT CARD --";
inline constexpr const char* PromptScanCheck = "-SCAN CHECK-";
inline constexpr const char* PromptSwipeDebit = "-- SWIPE DEBIT CARD --";
inline constexpr const char* PromptSwipeGift = "-- SWIPE GIFT CARD --";

// The two ways of choosing what a report covers.
inline constexpr const char* CaptionDateRange = "Date Range";
inline constexpr const char* CaptionBatchNumbers = "Batch Number(s)";

// Captions of the terminal's transaction pages.
inline constexpr auto PageCaptions = std::to_array<const char*>({
    "[F2] Purchase", "[F3] Return", "[F4] Debit Purchase", "[F5] Debit Return", "[F6] Force",
    "[F7] Pre-Authorization", "[F8] Adjustment", "[F9] Void", "[F10] Check"});

// Actions of the terminal's gift-card page.
inline constexpr auto GiftActionCaptions = std::to_array<const char*>({
    "Activate", "Issue", "Redeem", "Return", "Adjustment", "Void", "Balance Inquiry",
    "Replace Account", "Combine Accounts", "Multiple Issue"});

// Names of a finished transaction's answer values (name=value entries). The
// answer waiter sets the first six; the terminal's result file has all nine.
inline constexpr auto AnswerValueNames = std::to_array<const char*>({
    "DESCRIPTION", "APPROVAL", "BATCH", "ITEM", "AVSRESULT", "CVRESULT", "MERCHANTID",
    "TERMINALID", "TRAININGMODE"});

// Fixed folders and files (Windows paths; the path layer maps them below the
// system root).
inline constexpr const char* TwlFolder = "C:\\TWL";
inline constexpr const char* TwlAdminFile = "C:\\TWL\\ADM_BALFile.dat";
inline constexpr const char* TwlCardFile = "C:\\TWL\\CC_CHFile.dat";
inline constexpr const char* TwlDebitFile = "C:\\TWL\\DC_TRANSFile.dat";
inline constexpr const char* TwlIniPath = "C:\\TWL\\DezOri.INI";
inline constexpr const char* TwlIniName = "DezOri.INI";
inline constexpr const char* ConcordIniName = "Concord.ini";
inline constexpr const char* FzFolder = "C:\\FZ";
inline constexpr const char* FzIniPath = "C:\\FZ\\FZCOM.INI";
inline constexpr const char* FzIniName = "FZCOM.INI";
inline constexpr const char* ProductTag = "QUORLEN";
inline constexpr const char* HoldLineRequestName = "AHL^2.req";
// End mark of an IP request and of its reply: one EOT character.
inline constexpr const char* EotText = "\x04";

// Card brands as the first processor's reports and the database spell them.
inline constexpr auto CardTypeNames = std::to_array<const char*>({
    "Unknown", "MasterCard", "VISA", "American Express", "Diners Club", "Discover", "JCB", "Debit"});

// The same brands as the EFSNet reports spell them.
inline constexpr auto EfsCardTypeNames = std::to_array<const char*>({
    "VISA", "MasterCard", "AmericanExpress", "Discover", "Diners", "JCB", "Debit"});

// Transaction kinds of the first processor's totals reports and the terminal.
inline constexpr auto TranKindNames = std::to_array<const char*>({
    "Purchase", "Return", "Force", "Void", "Adjustment", "Debit Purchase", "Debit Return",
    "Debit Void", "Check", "Pre-Authorization"});

// Check-verification services; the index is the service's number.
inline constexpr auto CheckVerTypeNames = std::to_array<const char*>({
    "None", "Scan Full MICR", "Scan Drivers License", "Scan Partial MICR", "TeleCredit",
    "TeleCheck", "Worldcheck", "JBS", "Tarnwell Check DL", "Tarnwell Check MICR",
    "Tarnwell eCheck"});

// Address and card-code verification support; the index is the option's number.
inline constexpr auto AvsCvv2SupportNames = std::to_array<const char*>({
    "None", "AVS only", "AVS & CVC\\CVV2"});

// Date ranges of the terminal's look-up and report screens.
inline constexpr auto DateRangeNames = std::to_array<const char*>({
    "Today", "Yesterday", "This Week", "Last Week", "This Month", "Last Month", "This Year",
    "Last Year", "<ALL>", "<User Defined>"});

// Short request codes of the ICVerify interface.
inline constexpr auto IcvRequestCodes = std::to_array<const char*>({
    "C1", "C2", "C3", "CR", "C5", "C6", "K1", "K2", "D1", "D2", "D3", "CA", "CT", "ST", "SF",
    "SP", "BR", "BO", "RC", "RG", "RD"});

// The system's own request codes of the comma-separated and XML requests.
inline constexpr auto QvRequestCodes = std::to_array<const char*>({
    "QV_SALE", "QV_VOID", "QV_RETURN", "QV_CHECK", "QV_MICR", "QV_FORCE", "QV_PREAUTH",
    "QV_BALANCE", "QV_FORCE_BAL", "QV_TOT_REV", "QV_CREATE_TRANS_HISTORY",
    "QV_GET_VERSION_INFO", "QV_DEBITSALE", "QV_DEBITRETURN", "QV_ADJUSTMENT", "QV_REPORT"});

// Report queries of the request formats.
inline constexpr auto ReportQueryNames = std::to_array<const char*>({
    "REPORTDETAIL", "GETCLIENTINFO", "GIFTREPORTDETAIL"});

// Electronic-check request codes of the XML requests.
inline constexpr auto ECheckRequestCodes = std::to_array<const char*>({
    "ECHECK_VERIFY", "ECHECK_VOID", "ECHECK_OVERRIDE", "ECHECK_DEPOSIT"});

// Check types and kinds of customer identification the transaction record
// accepts ("N" is none; "D" needs a state).
inline constexpr auto CheckTypeCodes = std::to_array<const char*>({"P", "A", "I"});
inline constexpr auto CheckIdTypeCodes = std::to_array<const char*>({"D", "S", "C", "G", "N"});

// Report kinds and detail-report orders of report requests.
inline constexpr auto ReportKindCodes = std::to_array<const char*>({
    "CCTOTALS", "TRANTOTALS", "TRANDETAILS"});
inline constexpr auto ReportSortCodes = std::to_array<const char*>({
    "NA", "CCENTRY", "CLERK", "REGISTER"});

// The first processor's transaction types as history records, reports and the
// database name them. "CC Void" is there twice (indexes 6 and 7).
inline constexpr auto HistoryTypeNames = std::to_array<const char*>({
    "CC Purchase", "CC Purchase Override", "CC Force", "CC Force Override", "CC Return",
    "CC Return Override", "CC Void", "CC Void", "CH Verification", "CC Pre-Auth",
    "DB Purchase", "DB Return", "DB Purchase Override", "DB Return Override", "CC Adjustment",
    "CC Partial Reversal", "CC Pre-Auth Completion", "Totals Review", "Balance Tran",
    "Force Balance", "eCheck Verify", "eCheck Override", "eCheck Void", "eCheck Deposit"});

// Gift-card request codes of the request files; the gift-card web link knows
// the first ten.
inline constexpr auto GiftRequestCodes = std::to_array<const char*>({
    "GCISSUE", "GCACTIVATE", "GCREDEEM", "GCADJUST", "GCVOID", "GCRETURN", "GCBALANCE",
    "GCREPLACE", "GCCOMBINE", "GCMULTIISSUE", "GCBATCHCLOSE", "GCQVVOID", "GCCANCEL",
    "GCREACTIVATE"});

// Gift-card transaction types in history records, reports and the database.
inline constexpr auto GiftTypeNames = std::to_array<const char*>({
    "SV ISSUANCE", "SV ACTIVATION", "SV REDEMPTION", "SV TRANSACTION VOID", "SV ADJUSTMENT",
    "SV RETURN ISSUANCE", "SV BALANCE INQUIRY", "SV MULTI ISSUANCE", "SV MULTI ISSUANCE VALUE",
    "SV ACCOUNT COMBINATION", "SV ACCOUNT REPLACEMENT", "SV BATCH CLOSEOUT",
    "SV TIP REDEMPTION", "SV CANCEL", "SV REACTIVATE"});

// Transaction type codes of the history records, ascending, without leading zeros.
inline constexpr auto TranCodeTexts = std::to_array<const char*>({
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "100", "101", "102", "103",
    "104", "200", "201", "202", "203", "204", "205", "206", "207", "300", "301", "302", "303",
    "304", "305", "306", "400", "401", "402", "403", "404", "405", "406", "407", "408", "409",
    "410", "411", "412", "413", "414", "415", "416", "500", "501", "502", "503", "504", "999"});

// Processor ids as database texts ("3" is the gift-card processor) and the
// record version the history converter writes.
inline constexpr auto ProcessorIdTexts = std::to_array<const char*>({"1", "2", "3", "4"});
inline constexpr const char* RecordVersionText = "2";

// Default address of the gift-card processor's HTTPS query interface. The host
// can never resolve: an installation must configure the real one.
inline constexpr const char* GiftWebUrl = "https://web.fennick.example:8417/fennick/servlet/FzTrx";

// EFSNet web-service methods; also the names of EFSNet transactions.
inline constexpr auto EfsMethodNames = std::to_array<const char*>({
    "CreditCardCharge", "CreditCardAuthorize", "CreditCardAuthorizationWithAuthentication",
    "CreditCardVoiceAuthorize", "CreditCardSettle", "CreditCardCapture", "CreditCardRefund",
    "CreditCardCredit", "DebitCardCharge", "DebitCardCredit", "DebitCardChargePINless",
    "FoodStampCharge", "FoodStampCredit", "FoodStampVoucher", "CashBenefitCharge",
    "BenefitsBalanceInquiry", "GiftCardCharge", "GiftCardRefund", "GiftCardCredit",
    "GiftCardBalanceInquiry", "GiftCardActivate", "GiftCardDeactivate",
    "GiftCardBalanceIncrease", "StarCheck", "SafeCheckVerify", "SafeCheckTransfer",
    "RequestPassThrough", "Void", "TimeOutReversal", "GetProcessorTotals"});

// Captions of the user rights in the order the setup dialog lists them. The
// index is the right's number, so "Setup" stays at both indexes 2 and 5.
inline constexpr auto RightNames = std::to_array<const char*>({
    "Enable/Disable Offline Processing", "Process Offline Files", "Setup", "Reports",
    "Settlement", "Setup", "Processor", "Purge Credit Card Numbers",
    "Encryption Key Management", "Transaction Lookup", "Check For Updates",
    "Credit Card - Purchase", "Credit Card - Return", "Credit Card - Debit Purchase",
    "Credit Card - Debit Return", "Credit Card - Force", "Credit Card - Pre-Authorization",
    "Credit Card - Adjustment", "Credit Card - Void", "Credit Card - Check Verification",
    "Gift Card - Activate", "Gift Card - Issue", "Gift Card - Purchase",
    "Gift Card - Adjustment", "Gift Card - Void", "Gift Card - Balance", "Gift Card - Return",
    "Gift Card - Combine Account", "Gift Card - Replace Account", "Gift Card - Multi Issue",
    "Gift Card - Multi Issue w/Value", "Display full CC# in TWL Item Detail rpt",
    "Enable All MIDs at Client"});

// Event-log sources.
inline constexpr const char* EventSourceServer = "Quorlen Server";
inline constexpr const char* EventSourceClient = "Quorlen Client";

// Choices of the encryption key dialog.
inline constexpr const char* KeyChangeModify = "Modify existing key (requires re-encryption)";
inline constexpr const char* KeyChangeMatch =
    "Setting key to match key for restored data (no re-encryption required)";
inline constexpr const char* DefaultEntryText = "<Default>";

// Built-in defaults of the key material of the system's own scramblers. These
// are only what the protected keys file starts with when it is created; the
// values in force are read from that file, so an installation can change them.
// Every program must start from the same values, or files scrambled by one
// program cannot be read by another.
namespace builtin_keys {
// The default card-data pass phrase (44 characters) in its hex-scrambled form.
inline constexpr const char* DefaultKeyScrambled =
    "5F2C5C7622196D750305190A13255E0478743F18251C0200273317153B2810393110370E176C490A2D553218";
inline constexpr const char* ScrambleHexKey =
    "4v/CsX*$<$m<i{1fAQk9on2>N_|_|fNKTFfjHH?PK%s-_&v6GW!gL?nTG:)z(:O*mC`yC?zct%mIX^a94PTcSDDC+ye,|jy";
inline constexpr const char* RecordScrambleKey =
    ".7b6!E:00SU>e5K9gCpZoPTv0|4@}0FJY2,+WS/4G5&/Q)zM4y,eCq4%NyjOnK6^8JHerjATWr!korxsv2:(}@reIA2tEuB^P`";
inline constexpr const char* UserScrambleKey = "510W!R%ty!hwYE,I/k1Sfj7TJ/mC,qNh$s0eXM9/r4DWSl1qvR";
// The local servers' stored pass phrase (44 printable characters): the batch
// check decrypts stored rows with it, and it stands for the card-data key.
inline constexpr const char* LocalServerPassPhrase = "D#d#6XnK*l6A_C:.3auKVc?qBb>)KU2~J4Awg/jlBy_8";

inline constexpr std::size_t DefaultKeyScrambledLength = 88;
inline constexpr std::size_t ScrambleHexKeyLength = 95;
inline constexpr std::size_t RecordScrambleKeyLength = 98;
inline constexpr std::size_t UserScrambleKeyLength = 50;
inline constexpr std::size_t LocalServerPassPhraseLength = 44;
static_assert(std::string_view(DefaultKeyScrambled).size() == DefaultKeyScrambledLength);
static_assert(std::string_view(ScrambleHexKey).size() == ScrambleHexKeyLength);
static_assert(std::string_view(RecordScrambleKey).size() == RecordScrambleKeyLength);
static_assert(std::string_view(UserScrambleKey).size() == UserScrambleKeyLength);
static_assert(std::string_view(LocalServerPassPhrase).size() == LocalServerPassPhraseLength);
}  // namespace builtin_keys

// Index of the first entry of `list` equal to `text`, -1 when there is none.
template <std::size_t N>
constexpr int IndexOfConstant(const std::array<const char*, N>& list, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (text == list[i]) return static_cast<int>(i);
  }
  return -1;
}

static_assert(std::string_view(EotText).size() == 1);
static_assert(TranCodeTexts.size() == 55);
static_assert(RightNames.size() == 33);
static_assert(HistoryTypeNames.size() == 24);

}  // namespace quorlen
