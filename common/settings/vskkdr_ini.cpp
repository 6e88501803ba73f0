/*
 * Loads, edits and saves the settings kept in a local file and a main file. The local file is
 * opened first because it decides which main file is used, and old merchant keys are converted
 * before the members are filled. Members come from a snapshot when both parsed files are ones
 * already loaded, otherwise from the files through field tables that saving uses too. Merchant
 * slots are shared between objects through a pointer, so every edit goes through MutableSlots,
 * which copies them first when someone else holds them. Saving writes the main file under a
 * condition, then the local one.
 */
#include "common/settings/vskkdr_ini.h"

#include <algorithm>

#include "common/base/qv_constants.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/settings_snapshots.h"
#include "common/system/system_helpers.h"
#include "platform/ascii_text.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

using Field = SettingsField<TVSKKDRiniValues>;
using T = TVSKKDRiniValues;

constexpr const char* kMerchantSection = "MERCHANT DETAILS";
constexpr const char* kIPSection = "IP DETAILS";
constexpr const char* kSecuritySection = "SECURITY";
constexpr const char* kUserSecurityKey = "USERSECURITY";
constexpr const char* kProcessorSection = "PROCESSOR";
// Used as the read default to tell a missing key. It can also end up in the file: an old file with
// a merchant id but no bank id gets BANKID1=NA.
constexpr const char* kNotAvailable = "NA";
constexpr const char* kProcessorConcord = "CONCORD";

// These must be the same four keys that SaveMain writes for each merchant, since it deletes them
// by this list first. A prefix left out would leave keys of deleted merchants in the file.
const std::vector<std::string>& MerchantKeyPrefixes() {
  static const std::vector<std::string> prefixes = {"TRANSACTIONFOLDER", "MERCHANTID", "BANKID",
                                                    "MARKETTYPE"};
  return prefixes;
}

// The market type that an old single-merchant file's merchant and commerce
// types stand for.
std::string OldMarketType(const std::string& merchantType, const std::string& commerceType) {
  // For example "R" with "T" stays "R", while "M" with "E" becomes "E". Any other pair gives an
  // empty market type.
  if (commerceType == "T") {
    if (merchantType == "R") return "R";
    if (merchantType == "M") return "M";
  } else if (commerceType == "E") {
    if (merchantType == "R" || merchantType == "M") return "E";
  }
  return "";
}

// One store for the whole process, so an object can take over what another one loaded; its Find
// and Keep do their own locking.
TSettingsSnapshots<TVSKKDRiniValues>& Snapshots() {
  static TSettingsSnapshots<TVSKKDRiniValues> snapshots;
  return snapshots;
}

// Exact comparison, letter case included: only "CONCORD" selects EFSNet.
unsigned char ProcessorSelector(const std::string& text, const char* firstName) {
  // Anything unknown selects 0 as well, so the gift card default "NONE" gives the same selector as
  // "FENNICK".
  if (text == firstName) return 0;
  return text == kProcessorConcord ? 1 : 0;
}

}  // namespace

// LoadMain and SaveMain both walk this table, so a row added here is read and written without more
// code. Merchants, users and processors are handled outside it because their keys are numbered or
// their values translated.
const std::vector<Field>& TVSKKDRini::MainFields() {
  static const std::vector<Field> fields = {
      {kMerchantSection, "MERCHANTTYPE", &T::MerchantType, "R"},
      {kMerchantSection, "COMMERCETYPE", &T::CommerceType, "T"},
      {"COMM TYPE", "COMMTYPEPRIMARY", &T::CommTypePrimary, ConnTypeModem},
      {"COMM TYPE", "COMMTYPESECONDARY", &T::CommTypeSecondary, ConnTypeModem},
      {kIPSection, "IPADDRESS", &T::IPAddress, TwlHostAddress},
      {kIPSection, "IPPort", &T::IPPort, TwlHostPort},
      // Absent, it follows the connection types (see LoadMain).
      {kIPSection, "IPTYPE", &T::IPType, ""},
      {kIPSection, "IPSSLADDRESS_PRIMARY", &T::IPSSLAddressPrimary, TwlHostPrimary},
      {kIPSection, "IPSSLADDRESS_SECONDARY", &T::IPSSLAddressSecondary, TwlHostSecondary},
      {"MODEM SETTINGS", "LINE", &T::Line, ""},
      {"MODEM SETTINGS", "DIALATTEMPTS", &T::DialAttempts, ""},
      {"MODEM SETTINGS", "HOLDLINETIME", &T::HoldLineTime, "30"},
      {"MODEM SETTINGS", "PRIMARYMODEMSPEED", &T::PrimaryModemSpeed, ""},
      {"PHONE NUMBERS", "CCAUTHPRIMARY", &T::CCAuthPrimary, ""},
      {"PHONE NUMBERS", "CCAUTHSECONDARY", &T::CCAuthSecondary, ""},
      {"APPLICATION DETAILS", "APPLICATIONID", &T::ApplicationID, "",
       kFieldSaved | kFieldStripQuotes | kFieldAddQuotes},
      {"APPLICATION DETAILS", "SYSINFO", &T::SysInfo, "",
       kFieldSaved | kFieldStripQuotes | kFieldAddQuotes},
      {"LOGFILE", "LOG", &T::Log, ""},
      {"LOGFILE", "REQFILELOG", &T::ReqFileLog, ""},
      {"SETTLEMENT", "HOSTINITSETTLEMENT", &T::HostInitSettlement, "1"},
      {"SETTLEMENT", "TRANFILEBACKUPTIME", &T::TranFileBackupTime, "02:00:00"},
      {"SETTLEMENT", "AUTOREVIEW", &T::AutoReview, "0"},
      {"SETTLEMENT", "REVIEWTIME", &T::ReviewTime, "01:00:00"},
      {"SETTLEMENT", "OFFLINEPROCESSING", &T::OfflineProcessing, "0"},
      {"SETTLEMENT", "GIFTBATCHCLOSETIME", &T::GiftBatchCloseTime, "01:00:00"},
      {"SETTLEMENT", "GIFTAUTOBATCHCLOSE", &T::GiftAutoBatchClose, "0"},
  };
  return fields;
}

const std::vector<Field>& TVSKKDRini::LocalFields() {
  // These texts lose their quotes on reading but, unlike APPLICATIONID in the main table, do not
  // carry the flag that adds them on writing.
  constexpr unsigned kQuoted = kFieldSaved | kFieldStripQuotes;
  static const std::vector<Field> fields = {
      {"RECEIPTS", "RECEIPT_PRINTER", &T::ReceiptPrinter, "", kQuoted},
      {"RECEIPTS", "NUMBER_RECEIPTS", &T::NumberReceipts, "0"},
      {"RECEIPTS", "STORE_NAME", &T::StoreName, "", kQuoted},
      {"RECEIPTS", "ADDRESS1", &T::Address1, "", kQuoted},
      {"RECEIPTS", "ADDRESS2", &T::Address2, "", kQuoted},
      {"RECEIPTS", "CIY", &T::City, "", kQuoted},
      {"RECEIPTS", "STATE", &T::State, "", kQuoted},
      {"RECEIPTS", "ZIP", &T::Zip, "", kQuoted},
      {"RECEIPTS", "POLICY1", &T::Policy1, "", kQuoted},
      {"RECEIPTS", "POLICY2", &T::Policy2, "", kQuoted},
      {"RECEIPTS", "POLICY3", &T::Policy3, "", kQuoted},
      {"RECEIPTS", "NUMBER_FEED_LINES", &T::NumberFeedLines, "0"},
      {"RECEIPTS", "LINE_FEED_AFTER_LINE", &T::LineFeedAfterLine, "1"},
      {"RECEIPTS", "PAGE_FEED_AT_END", &T::PageFeedAtEnd, "1"},
      {"RECEIPTS", "WINDOWS_RCPT_PRINTING", &T::WindowsRcptPrinting, "0"},
      {"DIRECTORIES", "TRANSACTIONDIR", &T::TransactionDir, "", kQuoted},
      {"MULTIUSER", "USELOCALMODEM", &T::UseLocalModem, "1"},
      {"GENERAL", "USECHECKVERIFICATION", &T::UseCheckVerification, "0"},
      {"GENERAL", "CHECKVERIFICATIONTYPE", &T::CheckVerificationType, "0"},
      {"GENERAL", "CHECKMID", &T::CheckMID, ""},
      {"GENERAL", "USEDEBIT", &T::UseDebit, "0"},
      {"GENERAL", "DEBITPINPADTYPE", &T::DebitPINPadType, "0"},
      {"GENERAL", "REQUIREZIP", &T::RequireZip, "0"},
      {"GENERAL", "REQUIREADDRESS", &T::RequireAddress, "0"},
      {"GENERAL", "REQUIRECVV2", &T::RequireCVV2, "0"},
      {"GENERAL", "REQUIRERECEIPTNO", &T::RequireReceiptNo, "0"},
      {"GENERAL", "REQUIRECLERKID", &T::RequireClerkID, "0"},
      {"GENERAL", "GIFTREQUIRECLERKID", &T::GiftRequireClerkID, "0"},
      {"GENERAL", "GIFTREQUIRERECEIPTNO", &T::GiftRequireReceiptNo, "0"},
      {"GENERAL", "SHUTDOWNSERVERWITHCLIENT", &T::ShutdownServerWithClient, "0"},
      {"GENERAL", "CREDITCARDDELAY", &T::CreditCardDelay, "2000"},
      // Set only by editing the file.
      {"GENERAL", "TRANSACTIONTIMEOUT", &T::TransactionTimeout, "90", 0},
      {"DISPLAY", "CCSTARTCOLOR", &T::CCStartColor, "8388608"},
      {"DISPLAY", "CCENDCOLOR", &T::CCEndColor, "0"},
      {"DISPLAY", "GFSTARTCOLOR", &T::GFStartColor, "4210688"},
      {"DISPLAY", "GFENDCOLOR", &T::GFEndColor, "0"},
      {"REPORTS", "REPORT40COLUMNFORMAT", &T::Report40ColumnFormat, "0"},
  };
  return fields;
}

TVSKKDRini::TVSKKDRini(bool convertOldMerchantKeys)
    : ConvertOldMerchantKeys(convertOldMerchantKeys) {
  Load();
}

std::string TVSKKDRini::StripQuotes(const std::string& text) { return StripSettingQuotes(text); }

std::string TVSKKDRini::AddQuotes(const std::string& text) { return AddSettingQuotes(text); }

void TVSKKDRini::Load() {
  LocalFileName = MapPath(JoinPath(InstallDir(), "Quorlen.ini"));
  localIni_ = std::make_unique<TMemIniFile>(LocalFileName);
  ChooseMainFile();
  mainIni_ = std::make_unique<TMemIniFile>(MapPath(MainFileName));
  // Without the existence test a missing main file would look like an old one, and the conversion
  // would write a new file holding no merchant.
  if (ConvertOldMerchantKeys && FileExists(mainIni_->FileName())) ConvertOldKeys();
  // Taken after the conversion, which may have changed the main file. The main file's name is part
  // of the key because it varies with the program and the local modem option.
  const TSettingsSources sources{{LocalFileName, MainFileName}, {localIni_->Shared(), mainIni_->Shared()}};
  // Null on the first load. On a later one it keeps the earlier slots, which the load below
  // replaces, so that AdoptSlots can merge them.
  const std::shared_ptr<std::vector<MerchantSlot>> held = slots_;
  if (const auto kept = Snapshots().Find(sources)) {
    // Copies the plain members but shares the merchant slots by pointer, so a long merchant list
    // costs nothing extra here.
    static_cast<TVSKKDRiniValues&>(*this) = *kept;
  } else {
    // The main file goes first: LoadLocal looks at the CreditCardProcessor that LoadMain sets.
    LoadMain();
    LoadLocal();
    // Kept before the merge below, so the snapshot holds what the files gave and no slots left
    // over from this object.
    Snapshots().Keep(sources, std::make_shared<const TVSKKDRiniValues>(*this));
  }
  const std::shared_ptr<std::vector<MerchantSlot>> loaded = slots_;
  slots_ = held;
  AdoptSlots(loaded);
}

// Slots beyond the loaded ones survive a reload. With 5 held and 3 loaded, slots 0 to 2 come from
// the file and 3 and 4 keep their old values, although MerchantCount is then 3.
void TVSKKDRini::AdoptSlots(const std::shared_ptr<std::vector<MerchantSlot>>& loaded) {
  if (slots_ == nullptr || slots_->size() <= loaded->size()) {
    slots_ = loaded;
    return;
  }
  // Merged in a new vector, because the held and the loaded one may both be shared with a snapshot
  // or another object.
  auto merged = std::make_shared<std::vector<MerchantSlot>>(*slots_);
  std::copy(loaded->begin(), loaded->end(), merged->begin());
  slots_ = std::move(merged);
}

std::vector<TVSKKDRini::MerchantSlot>& TVSKKDRini::MutableSlots() {
  // A count of 1 cannot grow meanwhile: no one else can reach it.
  if (slots_ == nullptr) {
    slots_ = std::make_shared<std::vector<MerchantSlot>>();
  } else if (slots_.use_count() != 1) {
    // Someone else still points to these slots, often the snapshot; writing in place would change
    // the merchants of every later object that takes it.
    slots_ = std::make_shared<std::vector<MerchantSlot>>(*slots_);
  }
  return *slots_;
}

void TVSKKDRini::ChooseMainFile() {
  // A missing option reads as true, so a fresh installation uses its own main file. The server
  // program does so whatever the option says.
  if (IsServerProgram() || localIni_->ReadBool("MULTIUSER", "USELOCALMODEM", true)) {
    MainFileName = TwlIniPath;
  } else {
    // Read straight from the file, not through LocalFields, so the quotes have to be stripped
    // here.
    MainFileName = SettingsFileInFolder(
        StripQuotes(localIni_->ReadString("DIRECTORIES", "TRANSACTIONDIR", "")), TwlIniName);
  }
}

void TVSKKDRini::ConvertOldKeys() {
  TMemIniFile& ini = *mainIni_;
  const std::string merchantId1 = ini.ReadString(kMerchantSection, "MERCHANTID1", kNotAvailable);
  const std::string bankId1 = ini.ReadString(kMerchantSection, "BANKID1", kNotAvailable);
  // Either numbered key shows that the file already has the newer form, so it is left alone.
  if (merchantId1 != kNotAvailable || bankId1 != kNotAvailable) return;
  const std::string merchantId = ini.ReadString(kMerchantSection, "MERCHANTID", kNotAvailable);
  const std::string bankId = ini.ReadString(kMerchantSection, "BANKID", kNotAvailable);

  ini.WriteInteger(kMerchantSection, "MERCHANTCOUNT", merchantId == kNotAvailable ? 0 : 1);
  ini.WriteString(kMerchantSection, "TRANSACTIONFOLDER1", DefaultEntryText);
  ini.WriteString(kMerchantSection, "MERCHANTID1", merchantId);
  ini.WriteString(kMerchantSection, "BANKID1", bankId);
  // The two types must be read before the loop below deletes their keys.
  ini.WriteString(kMerchantSection, "MARKETTYPE1",
                  OldMarketType(ini.ReadString(kMerchantSection, "MERCHANTTYPE", "R"),
                                ini.ReadString(kMerchantSection, "COMMERCETYPE", "T")));
  for (const char* key : {"BANKID", "MERCHANTID", "MERCHANTTYPE", "COMMERCETYPE"}) {
    ini.DeleteKey(kMerchantSection, key);
  }
  UpdateSettingsFile(ini);
}

void TVSKKDRini::LoadMain() {
  const TMemIniFile& ini = *mainIni_;
  // The object holds 1000 merchants; a count outside 0..1000 reads as the nearest.
  MerchantCount =
      std::clamp(ReadSettingInt(ini, kMerchantSection, "MERCHANTCOUNT", 0), 0, kMaxMerchants);
  // A new vector, never a resize in place: the old one may belong to a snapshot, and Load still
  // needs it for the merge.
  slots_ = std::make_shared<std::vector<MerchantSlot>>(static_cast<std::size_t>(MerchantCount));
  for (int n = 1; n <= MerchantCount; ++n) {
    // Keys count from 1 and slots from 0, so MERCHANTID1 fills slot 0.
    MerchantSlot& slot = (*slots_)[n - 1];
    const std::string number = std::to_string(n);
    slot.TransactionFolder = ini.ReadString(kMerchantSection, "TRANSACTIONFOLDER" + number, "");
    slot.MerchantID = ini.ReadString(kMerchantSection, "MERCHANTID" + number, "");
    slot.BankID = ini.ReadString(kMerchantSection, "BANKID" + number, "");
    slot.MarketType = ini.ReadString(kMerchantSection, "MARKETTYPE" + number, "");
  }
  ReadSettingsFields(ini, MainFields(), *this);
  // The table's default is empty and cannot tell a missing key from an empty one, so the file is
  // asked again. This has to follow ReadSettingsFields, which fills the two connection types used
  // here.
  if (!ini.ValueExists(kIPSection, "IPTYPE")) {
    IPType = DefaultIPType(CommTypePrimary, CommTypeSecondary);
  }
  for (int n = 1; n <= kUserCount; ++n) {
    Users[n - 1] = ini.ReadString(kSecuritySection, "USER" + std::to_string(n), "");
  }
  // Security is off for "0" alone, blanks around it ignored; a missing key or any other text
  // leaves it on.
  UserSecurityOff = Trim(ini.ReadString(kSecuritySection, kUserSecurityKey, "")) == "0";
  CreditCardProcessor =
      ProcessorSelector(ini.ReadString(kProcessorSection, "CREDITCARD", "TWL"), "TWL");
  GiftCardProcessor =
      ProcessorSelector(ini.ReadString(kProcessorSection, "GIFTCARD", "NONE"), "FENNICK");
}

void TVSKKDRini::LoadLocal() {
  ReadSettingsFields(*localIni_, LocalFields(), *this);
  if (CheckVerificationType == 0) CheckVerificationType = 2;
  // Placed after the rule for 0, so it has the last word: with CONCORD as the card processor the
  // type is 1 whatever the file holds.
  if (CreditCardProcessor == 1) CheckVerificationType = 1;
}

void TVSKKDRini::Save() {
  // UseLocalModem may be switched on after Load chose a main file in the transaction folder; the
  // path test then keeps that file from being written.
  if (UseLocalModem && MainFileName == TwlIniPath) SaveMain();
  WriteSettingsFields(*localIni_, LocalFields(), *this);
  UpdateSettingsFile(*localIni_);
}

void TVSKKDRini::SaveMain() {
  TMemIniFile& ini = *mainIni_;
  // Clears all numbers up to the maximum, not just up to the count. Otherwise, after going from 3
  // merchants to 2, MERCHANTID3 would stay in the file.
  DeleteNumberedKeys(ini, kMerchantSection, MerchantKeyPrefixes(), kMaxMerchants);
  WriteSettingText(ini, kMerchantSection, "MERCHANTCOUNT", std::to_string(MerchantCount), "0");
  for (int n = 1; n <= MerchantCount && n <= kMaxMerchants; ++n) {
    const MerchantSlot& slot = Slot(n - 1);
    const std::string number = std::to_string(n);
    ini.WriteString(kMerchantSection, "TRANSACTIONFOLDER" + number, slot.TransactionFolder);
    ini.WriteString(kMerchantSection, "MERCHANTID" + number, slot.MerchantID);
    ini.WriteString(kMerchantSection, "BANKID" + number, slot.BankID);
    ini.WriteString(kMerchantSection, "MARKETTYPE" + number, slot.MarketType);
  }
  WriteSettingsFields(ini, MainFields(), *this);
  for (int n = 1; n <= kUserCount; ++n) {
    WriteSettingText(ini, kSecuritySection, "USER" + std::to_string(n), Users[n - 1], "");
  }
  if (UserSecurityOff) {
    ini.WriteString(kSecuritySection, kUserSecurityKey, "0");
  } else {
    // A missing key reads as security on, so deleting it is how that state is stored.
    ini.DeleteKey(kSecuritySection, kUserSecurityKey);
  }
  // The reverse of ProcessorSelector: 0 is written as "TWL" and 1 as "CONCORD". A higher value has
  // no name, so the key in the file is left as it is.
  if (CreditCardProcessor <= 1) {
    WriteSettingText(ini, kProcessorSection, "CREDITCARD", CreditCardProcessor == 0 ? "TWL" : kProcessorConcord, "TWL");
  }
  if (GiftCardProcessor <= 1) {
    WriteSettingText(ini, kProcessorSection, "GIFTCARD", GiftCardProcessor == 0 ? "FENNICK" : kProcessorConcord,
                     "FENNICK");
  }
  UpdateSettingsFile(ini);
}

// Tests against the merchant count, not the vector, which can be shorter or longer; callers still
// check its size before indexing.
bool TVSKKDRini::ValidSlot(int i) const { return i >= 0 && i < MerchantCount && i < kMaxMerchants; }

bool TVSKKDRini::AddMerchant(const std::string& merchantId, const std::string& bankId,
                             const std::string& transactionFolder, const std::string& marketType) {
  if (MerchantCount >= kMaxMerchants) return false;
  if (MerchantCount < 0) MerchantCount = 0;
  std::vector<MerchantSlot>& slots = MutableSlots();
  // Grows just when needed: the vector can already reach past the count after a reload or a
  // deletion, and such a leftover slot is overwritten.
  if (slots.size() <= static_cast<std::size_t>(MerchantCount)) slots.resize(static_cast<std::size_t>(MerchantCount) + 1);
  // The slot begins with the folder, whereas the parameters begin with the merchant id; swapping
  // these texts would compile without complaint.
  slots[MerchantCount] = MerchantSlot{transactionFolder, merchantId, bankId, marketType};
  ++MerchantCount;
  return true;
}

bool TVSKKDRini::ModifyMerchant(int i, const std::string& merchantId, const std::string& bankId,
                                const std::string& transactionFolder,
                                const std::string& marketType) {
  if (!ValidSlot(i)) return false;
  std::vector<MerchantSlot>& slots = MutableSlots();
  if (slots.size() <= static_cast<std::size_t>(i)) slots.resize(static_cast<std::size_t>(i) + 1);
  slots[i] = MerchantSlot{transactionFolder, merchantId, bankId, marketType};
  return true;
}

bool TVSKKDRini::DeleteMerchant(int i) {
  if (!ValidSlot(i)) return false;
  // Slot 999 keeps its values; the slots beyond the count hold no merchant.
  if (slots_ != nullptr && static_cast<std::size_t>(i) < slots_->size()) {
    std::vector<MerchantSlot>& slots = MutableSlots();
    // Deleting 0 from A, B, C first gives B, C, C; the last slot is then cleared, leaving B, C and
    // an empty one with a count of 2.
    for (std::size_t k = static_cast<std::size_t>(i); k + 1 < slots.size(); ++k) slots[k] = slots[k + 1];
    // The slot after the last one filled was empty, and moved down.
    if (slots.size() < static_cast<std::size_t>(kMaxMerchants)) slots.back() = MerchantSlot{};
  }
  // Outside the block above, so the count also drops for a merchant that had no slot in the
  // vector.
  --MerchantCount;
  return true;
}

// Gives a shared empty slot for an index outside the vector, so the getters return empty text
// instead of failing. MerchantCount plays no part, so a slot kept beyond the count still shows its
// values.
const TVSKKDRini::MerchantSlot& TVSKKDRini::Slot(int i) const {
  static const MerchantSlot kEmpty;
  return slots_ != nullptr && i >= 0 && static_cast<std::size_t>(i) < slots_->size()
             ? (*slots_)[static_cast<std::size_t>(i)]
             : kEmpty;
}

std::string TVSKKDRini::GetTransactionFolder(int i) const { return Slot(i).TransactionFolder; }

std::string TVSKKDRini::GetMerchantID(int i) const { return Slot(i).MerchantID; }

std::string TVSKKDRini::GetBankID(int i) const { return Slot(i).BankID; }

std::string TVSKKDRini::GetMarketType(int i) const { return Slot(i).MarketType; }

bool ReversesTimedOutSales(const TVSKKDRiniValues& values) {
  // Just the primary link counts: after a fail-over has made it the modem, this is false even
  // though the secondary is IP.
  return values.CommTypePrimary == "IP" && values.IPType == "IPSSL";
}

}  // namespace quorlen
