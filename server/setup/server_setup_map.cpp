/*
 * Copies the setup dialog's values to and from the four settings models by walking one static
 * table of rows. The Bind helpers make most rows, pairing a load function with a save function,
 * and MakeMap lists them once, on first use. The load goes by step number and fills both
 * processors' boxes. The save goes in table order and skips shown-only rows, rows of another
 * processor and, when told what was shown, rows the owner left alone. A number box with bad text
 * raises part-way through the save, so the models may go to their files only after it has
 * returned.
 */
#include "server/setup/server_setup_map.h"

#include <algorithm>
#include <cctype>
#include <type_traits>

#include "common/base/text_helpers.h"
#include "common/cards/option_tables.h"
#include "common/settings/concord_ini.h"
#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/system_root.h"
#include "server/installation/local_ip_addresses.h"

namespace quorlen {

namespace {

// Steps 9, 11, 13 and 14 have no row and pass without work. A row given a step above this number
// would never be loaded.
constexpr int kLoadSteps = 14;

// The settings object that holds a member of `Model` (the class or the part
// of it that loads share).
template <class Model>
Model& Of(const TSetupModels& models) {
  // A pointer to an inherited member has the type of the class that declares it, so Model may be a
  // base of a settings class; the test also holds for the class itself. The first match wins, so a
  // part shared by two of the settings classes would resolve to the earlier one. The models are
  // references, so even a const TSetupModels yields an object that can be written.
  if constexpr (std::is_base_of_v<Model, TMonitorSetup>) {
    return models.server;
  } else if constexpr (std::is_base_of_v<Model, TVSKKDRini>) {
    return models.merchant;
  } else if constexpr (std::is_base_of_v<Model, TConcordINI>) {
    return models.concord;
  } else {
    // A member of a class unrelated to the four models stops the compile here instead of falling
    // through to the gift settings.
    static_assert(std::is_base_of_v<Model, TGiftIni>);
    return models.gift;
  }
}

// The control's name travels in the exception so that TServerSetupCore::Save can show the message
// and focus the box. The files are still untouched then, as they are written only after all rows
// have been copied.
int WholeNumber(const std::string& text, const char* control) {
  int32_t value = 0;
  if (!TryTextToInt(text, value)) throw ESetupFieldError(control, "'" + text + "' is not a valid integer value");
  return value;
}

// A control's value from a setting of the same kind, or a number as its text;
// a number box's text back to its number.
template <class To, class From>
To Convert(const From& from, const char* control) {
  if constexpr (std::is_same_v<To, From>) {
    return from;
  } else if constexpr (std::is_same_v<To, std::string>) {
    // The only conversions are int to text and text to int: a stored 5 shows as "5" and comes back
    // as 5. Any other pair of types fails to compile at these asserts.
    static_assert(std::is_same_v<From, int>);
    return std::to_string(from);
  } else {
    static_assert(std::is_same_v<To, int> && std::is_same_v<From, std::string>);
    return WholeNumber(from, control);
  }
}

// Model and S are deduced from the setting's member pointer, so a row need not say which settings
// object it belongs to. The control's name is kept as a pointer, not copied, so it must live as
// long as the table, as a string literal does.
template <class V, class Model, class S>
TSettingRow Bind(const char* control, V TSetupValues::*value, int step, S Model::*setting,
                 TSaveFor saveFor = TSaveFor::Any) {
  return {control, value, step, saveFor,
          [value, setting, control](const TSetupModels& m, TSetupValues& v) {
            v.*value = Convert<V>(Of<Model>(m).*setting, control);
          },
          [value, setting, control](const TSetupValues& v, TSetupModels& m) {
            // The conversion runs before the assignment, so text that is no number raises with
            // this setting still as it was.
            Of<Model>(m).*setting = Convert<S>(v.*value, control);
          }};
}

// A text setting that only a whole number may fill.
TSettingRow BindNumberText(const char* control, std::string TSetupValues::*value, int step,
                           std::string TMonitorSetup::*setting) {
  TSettingRow row = Bind(control, value, step, setting);
  // Only the save is replaced; the load stays the plain copy made by Bind. The number is parsed
  // just to refuse bad text and then dropped, and the text itself is stored as typed.
  row.save = [value, setting, control](const TSetupValues& v, TSetupModels& m) {
    (void)WholeNumber(v.*value, control);
    m.server.*setting = v.*value;
  };
  return row;
}

// A path as this machine has it: a stored "C:\..." path shows as the folder
// it maps to. What is stored stays as it was while the box still shows its
// mapping, so the other programs (and another system root) read it as before;
// a path typed instead is stored as typed.
TSettingRow BindPath(const char* control, std::string TSetupValues::*value, int step,
                     std::string TMonitorSetup::*setting) {
  return {control, value, step, TSaveFor::Any,
          [value, setting](const TSetupModels& m, TSetupValues& v) { v.*value = ShownPath(m.server.*setting); },
          [value, setting](const TSetupValues& v, TSetupModels& m) {
            // The comparison is with the setting as the model holds it at the save, so an
            // untouched box writes nothing even when the map is saved without a shown copy.
            if (v.*value != ShownPath(m.server.*setting)) m.server.*setting = v.*value;
          }};
}

// A list that shows a stored number by name: no selection when the name is
// not one of the list's items.
TSettingRow BindChoice(const char* control, std::string TSetupValues::*value, int step,
                       int TMonitorSetup::*setting, const std::vector<std::string>& items,
                       std::string (*name)(int), int (*index)(const std::string&), TSaveFor saveFor = TSaveFor::Any) {
  // The load keeps a reference to the items, so the list must outlive the map; the lists used here
  // are function statics.
  return {control, value, step, saveFor,
          [value, setting, &items, name](const TSetupModels& m, TSetupValues& v) {
            const std::string shown = name(m.server.*setting);
            // The match is exact, so the items and the texts that name returns must agree letter
            // for letter. When the row is saved with no selection, index receives the empty text;
            // an untouched list is skipped if a shown copy is given, and the stored number stays.
            v.*value = std::find(items.begin(), items.end(), shown) != items.end() ? shown : std::string();
          },
          [value, setting, index](const TSetupValues& v, TSetupModels& m) { m.server.*setting = index(v.*value); }};
}

// The empty save function is what marks a row as shown only. V cannot be deduced from a lambda, so
// callers write it out, as in ShownOnly<bool>.
template <class V>
TSettingRow ShownOnly(const char* control, V TSetupValues::*value, int step,
                      std::function<V(const TSetupModels&)> shown) {
  return {control, value, step, TSaveFor::Any,
          [value, shown](const TSetupModels& m, TSetupValues& v) { v.*value = shown(m); }, {}};
}

// Steers three settlement rows. Under EFSNet, a file with HostInitSettlement false and AutoReview
// true shows host settlement on, the merchant's choice off and review off. The host and review
// rows are savedAlways, so the next save writes true and false over the file's values even if
// nobody touched the boxes.
bool EFSNetCredit(const TSetupModels& m) { return m.merchant.CreditCardProcessor == kEFSNetProcessor; }

// A modem list: the machine's lines with the stored one shown; saving writes
// the shown text, empty when none is.
template <class Model>
TSettingRow BindModem(const char* control, TSetupChoice TSetupValues::*value, int step,
                      std::string Model::*line) {
  return {control, value, step, TSaveFor::Any,
          [value, line](const TSetupModels& m, TSetupValues& v) { v.*value = ModemChoice(Of<Model>(m).*line); },
          [value, line](const TSetupValues& v, TSetupModels& m) { Of<Model>(m).*line = (v.*value).text; }};
}

std::vector<TSettingRow> MakeMap() {
  using V = TSetupValues;
  using S = TMonitorSetup;
  using M = TVSKKDRini;
  // AVSCVV2Support, DefaultZip and MaxChargeValue each have two boxes, one per processor. Both are
  // loaded, but these tags let at most one be saved; without them the later row could overwrite an
  // edit made in the earlier one.
  constexpr TSaveFor kFirst = TSaveFor::FirstProcessor;
  constexpr TSaveFor kEFS = TSaveFor::EFSNet;
  using G = TGiftIni;
  // Row order is the save order and settles the load order only within a step: cmbAVSSupport, at
  // step 7, fills after txtDefaultZIP, at step 5, though it stands before it. The closing true on
  // two settlement rows is savedAlways.
  return {
      {"gridTWLMerchantInfo", &V::gridTWLMerchantInfo, 1, TSaveFor::Any,
       [](const TSetupModels& m, V& v) { v.gridTWLMerchantInfo = MerchantGrid(m.merchant); }, {}},
      // Connection of the first processor
      {"cmbCCCommType", &V::cmbCCCommType, 2, TSaveFor::Any,
       [](const TSetupModels& m, V& v) {
         // One list item stands for the primary type, the secondary type and the IP type together,
         // so the load and the save must use the same table to undo each other.
         v.cmbCCCommType = CommTypeItem(CCCommTypes(), m.merchant.CommTypePrimary, m.merchant.CommTypeSecondary,
                                        m.merchant.IPType);
       },
       [](const V& v, TSetupModels& m) {
         StoreCommType(CCCommTypes(), v.cmbCCCommType, m.merchant.CommTypePrimary, m.merchant.CommTypeSecondary,
                       &m.merchant.IPType);
       }},
      Bind("txtCCIPAddress", &V::txtCCIPAddress, 2, &M::IPAddress),
      Bind("txtCCIPPort", &V::txtCCIPPort, 2, &M::IPPort),
      Bind("txtCCIPSSLURL_Primary", &V::txtCCIPSSLURL_Primary, 2, &M::IPSSLAddressPrimary),
      Bind("txtCCIPSSLURL_Secondary", &V::txtCCIPSSLURL_Secondary, 2, &M::IPSSLAddressSecondary),
      BindModem("cmbCCModem", &V::cmbCCModem, 2, &M::Line),
      Bind("cmbDialAttempts", &V::cmbDialAttempts, 2, &M::DialAttempts),
      Bind("spinHoldLineTime", &V::spinHoldLineTime, 2, &M::HoldLineTime),
      Bind("cmbPrimaryModemSpeed", &V::cmbPrimaryModemSpeed, 2, &M::PrimaryModemSpeed),
      Bind("txtCCAuthPrimary", &V::txtCCAuthPrimary, 2, &M::CCAuthPrimary),
      Bind("txtCCAuthSecondary", &V::txtCCAuthSecondary, 2, &M::CCAuthSecondary),
      // Transactions of the first processor
      BindChoice("cmbCheckType", &V::cmbCheckType, 3, &S::CheckVerType, CheckTypeItems(), CheckVerTypeName,
                 CheckVerTypeIndex),
      Bind("txtCheckNEMBID", &V::txtCheckNEMBID, 3, &S::NEMBLocationID),
      Bind("chkDups", &V::chkDups, 3, &S::AcceptDuplicates),
      BindChoice("cmbAVSSupport", &V::cmbAVSSupport, 7, &S::AVSCVV2Support, AvsSupportItems(), AvsCvv2SupportName,
                 AvsCvv2SupportIndex, kFirst),
      Bind("txtDefaultZIP", &V::txtDefaultZIP, 5, &S::DefaultZip, kFirst),
      Bind("txtMaxTWLChargeValue", &V::txtMaxTWLChargeValue, 5, &S::MaxChargeValue, kFirst),
      // Settlement: EFSNet settles by the host's time, so the merchant's
      // choice and the review are not offered.
      {"rbTimeInitSettle", &V::rbTimeInitSettle, 4, TSaveFor::Any,
       [](const TSetupModels& m, V& v) { v.rbTimeInitSettle = m.merchant.HostInitSettlement || EFSNetCredit(m); },
       [](const V& v, TSetupModels& m) { m.merchant.HostInitSettlement = v.rbTimeInitSettle; }, true},
      ShownOnly<bool>("rbMerchInitSettle", &V::rbMerchInitSettle, 4,
                      [](const TSetupModels& m) { return !(m.merchant.HostInitSettlement || EFSNetCredit(m)); }),
      Bind("dtSettleTime", &V::dtSettleTime, 4, &M::TranFileBackupTime),
      {"chkAutoReview", &V::chkAutoReview, 4, TSaveFor::Any,
       [](const TSetupModels& m, V& v) { v.chkAutoReview = !EFSNetCredit(m) && m.merchant.AutoReview; },
       [](const V& v, TSetupModels& m) { m.merchant.AutoReview = v.chkAutoReview; }, true},
      Bind("dtReviewTime", &V::dtReviewTime, 4, &M::ReviewTime),
      // EFSNet
      {"gridConcordMerchantInfo", &V::gridConcordMerchantInfo, 6, TSaveFor::Any,
       [](const TSetupModels& m, V& v) { v.gridConcordMerchantInfo = StoreGrid(m.concord); }, {}},
      Bind("txtConcordRefNo", &V::txtConcordRefNo, 6, &TConcordINI::SystemReferenceNumber),
      Bind("txtConcordServerLocation", &V::txtConcordServerLocation, 7, &TConcordINI::ServerLocation),
      BindChoice("cmbConcordAVS", &V::cmbConcordAVS, 5, &S::AVSCVV2Support, AvsSupportItems(), AvsCvv2SupportName,
                 AvsCvv2SupportIndex, kEFS),
      Bind("txtConcordDefaultZIP", &V::txtConcordDefaultZIP, 7, &S::DefaultZip, kEFS),
      Bind("txtMaxConcordChargeValue", &V::txtMaxConcordChargeValue, 5, &S::MaxChargeValue, kEFS),
      // Server, Logging and Scanning
      Bind("chkRun", &V::chkRun, 8, &S::AutoStart),
      Bind("chkAutoEnableOffline", &V::chkAutoEnableOffline, 8, &S::AutoEnableOffline),
      Bind("chkLogDetail", &V::chkLogDetail, 8, &S::LogDetailToFile),
      BindPath("txtLogFile", &V::txtLogFile, 8, &S::LogFileName),
      {"cmbLevel", &V::cmbLevel, 8, TSaveFor::Any,
       [](const TSetupModels& m, V& v) {
         const int level = m.server.DetailLevel;
         // With two items the valid levels are 0 and 1; a stored 2 shows as -1, no selection. The
         // save writes the list's number unchecked, so the stored 2 lasts only while the row is
         // skipped as unchanged.
         v.cmbLevel = level >= 0 && level < static_cast<int>(LogLevelItems().size()) ? level : -1;
       },
       [](const V& v, TSetupModels& m) { m.server.DetailLevel = v.cmbLevel; }},
      BindPath("txtDir", &V::txtDir, 8, &S::TransactionDir),
      // The sentinels are saved from these boxes, so they show the stored ones.
      Bind("txtTrack1", &V::txtTrack1, 8, &S::Track1Sentinal),
      Bind("txtTrack2", &V::txtTrack2, 8, &S::Track2Sentinal),
      BindNumberText("txtIPTranPort", &V::txtIPTranPort, 8, &S::IPPort),
      ShownOnly<std::string>("lblLocalIPAddress", &V::lblLocalIPAddress, 8,
                             [](const TSetupModels&) { return LocalIPAddresses(); }),
      // Scheduled Reporting
      {"treelistReport", std::monostate{}, 10, TSaveFor::Any,
       [](const TSetupModels& m, V& v) { v.report = LoadScheduledReport(m.server); },
       [](const V& v, TSetupModels& m) { SaveScheduledReport(v.report, m.server); }},
      // Gift connection type and batch numbers
      {"cmbGiftCommType", &V::cmbGiftCommType, 12, TSaveFor::Any,
       [](const TSetupModels& m, V& v) {
         v.cmbGiftCommType = CommTypeItem(GiftCommTypes(), m.gift.CommTypePrimary, m.gift.CommTypeSecondary);
       },
       [](const V& v, TSetupModels& m) {
         // The gift row carries no IP type: its load leaves that argument out and its save passes
         // null in its place.
         StoreCommType(GiftCommTypes(), v.cmbGiftCommType, m.gift.CommTypePrimary, m.gift.CommTypeSecondary, nullptr);
       }},
      Bind("txtGiftBatchNo", &V::txtGiftBatchNo, 12, &S::GiftBatchNo),
      Bind("txtGiftBatchRefNo", &V::txtGiftBatchRefNo, 12, &S::GiftBatchRefNo),
      // Gift batch close-out
      {"rbGiftAutoBatchCloseout", &V::rbGiftAutoBatchCloseout, 12, TSaveFor::Any,
       [](const TSetupModels& m, V& v) { v.rbGiftAutoBatchCloseout = m.merchant.GiftAutoBatchClose; },
       [](const V& v, TSetupModels& m) { m.merchant.GiftAutoBatchClose = v.rbGiftAutoBatchCloseout; }},
      ShownOnly<bool>("rbGiftManualBatchCloseout", &V::rbGiftManualBatchCloseout, 12,
                      [](const TSetupModels& m) { return !m.merchant.GiftAutoBatchClose; }),
      Bind("dtGiftAutoBatchCloseTime", &V::dtGiftAutoBatchCloseTime, 12, &M::GiftBatchCloseTime),
      // Gift modem, phones, address and the gift processor's merchant
      BindModem("cmbGiftModem", &V::cmbGiftModem, 12, &G::Line),
      Bind("cmbGiftModemSpeed", &V::cmbGiftModemSpeed, 12, &G::PrimaryModemSpeed),
      Bind("cmbGiftDialAttempts", &V::cmbGiftDialAttempts, 12, &G::DialAttempts),
      Bind("txtGiftPrimaryPhoneNum", &V::txtGiftPrimaryPhoneNum, 12, &G::CCAuthPrimary),
      Bind("txtGiftSecondaryPhoneNum", &V::txtGiftSecondaryPhoneNum, 12, &G::CCAuthSecondary),
      Bind("txtGiftPrimaryURL", &V::txtGiftPrimaryURL, 12, &G::PrimaryIPURL),
      Bind("txtGiftClientID", &V::txtGiftClientID, 12, &G::ClientID),
      Bind("txtGiftStoreNumber", &V::txtGiftStoreNumber, 12, &G::StoreNumber),
      Bind("txtGiftIPClientID", &V::txtGiftIPClientID, 12, &G::WebClientID),
      Bind("txtGiftIPUserName", &V::txtGiftIPUserName, 12, &G::WebUserName),
      Bind("txtGiftIPPassword", &V::txtGiftIPPassword, 12, &G::WebPassword),
      Bind("txtGiftIPSessionID", &V::txtGiftIPSessionID, 12, &G::WebSessionID),
  };
}

}  // namespace

bool SavedFor(TSaveFor saveFor, unsigned char creditProcessor) {
  // A processor that is neither 0 nor EFSNet saves neither tagged group, so those settings keep
  // what the models hold.
  switch (saveFor) {
    case TSaveFor::FirstProcessor:
      return creditProcessor == 0;
    case TSaveFor::EFSNet:
      return creditProcessor == kEFSNetProcessor;
    default:
      return true;
  }
}

const std::vector<std::string>& CheckTypeItems() {
  // The item uses the same constant that NEMBEnabled compares with, so the list and that test
  // cannot drift apart.
  static const std::vector<std::string> items = {"None", "Tarnwell Check DL", "TeleCheck", kTarnwellECheck};
  return items;
}

const std::vector<std::string>& AvsSupportItems() {
  static const std::vector<std::string> items = {"None", "AVS only", "AVS & CVC\\CVV2"};
  return items;
}

const std::vector<std::string>& LogLevelItems() {
  // An item's position is the stored DetailLevel, so reordering the items would change the meaning
  // of levels already saved.
  static const std::vector<std::string> items = {"Low - Transaction List", "High - All details"};
  return items;
}

const std::vector<TSettingRow>& SetupMap() {
  // Built at the first call and never changed, so references to the rows and the pointers from
  // SetupRow stay valid while the program runs.
  static const std::vector<TSettingRow> rows = MakeMap();
  return rows;
}

const TSettingRow* SetupRow(const std::string& control) {
  for (const TSettingRow& row : SetupMap()) {
    // Compares the text, not the pointers. TServerSetupCore::Save dereferences the result for
    // "cmbCheckType" without a test, so that row must keep its name.
    if (control == row.control) return &row;
  }
  return nullptr;
}

void LoadSetupValues(const TSetupModels& models, TSetupValues& values) {
  for (int step = 1; step <= kLoadSteps; ++step) {
    // SavedFor is not asked here: the boxes of both processors are filled, whichever is in use.
    for (const TSettingRow& row : SetupMap()) {
      if (row.loadStep == step) row.load(models, values);
    }
  }
}

namespace {

// What the owner sets on the scheduled-report page (the printers are the
// machine's, the names fixed).
bool SameReport(const TScheduledReportValues& a, const TScheduledReportValues& b) {
  // The report counts must match before the loop below may index both lists with one counter.
  if (a.enabled != b.enabled || a.startTime != b.startTime || a.days != b.days || a.printer != b.printer ||
      a.reports.size() != b.reports.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.reports.size(); ++i) {
    if (a.reports[i].print != b.reports[i].print || a.reports[i].days != b.reports[i].days) return false;
  }
  return true;
}

}  // namespace

bool SetupRowChanged(const TSettingRow& row, const TSetupValues& values, const TSetupValues& shown) {
  // Each kind of member gets its own comparison, chosen at compile time from the type the variant
  // holds.
  return std::visit(
      [&](auto member) {
        using M = decltype(member);
        if constexpr (std::is_same_v<M, std::monostate>) {
          // A monostate row has no member to compare, so it stands for the report page; a second
          // such row would need its own way to be told apart.
          return !SameReport(values.report, shown.report);
        } else if constexpr (std::is_same_v<M, TSetupChoice TSetupValues::*>) {
          // Only the selected text counts, so a different set of modem lines on the machine is not
          // taken for an owner's edit.
          return (values.*member).text != (shown.*member).text;
        } else if constexpr (std::is_same_v<M, TSetupGrid TSetupValues::*>) {
          return false;  // the lists are edited in the models themselves
        } else {
          // Texts are compared as typed, before any conversion: "07" against a shown "7" counts as
          // a change.
          return values.*member != shown.*member;
        }
      },
      row.member);
}

void SaveSetupValues(const TSetupValues& values, TSetupModels& models, const TSetupValues* shown) {
  // TServerSetupCore::Save has read the files again by now, so this is the processor in the file
  // at the save, not necessarily the one shown when the dialog was filled.
  const unsigned char creditProcessor = models.merchant.CreditCardProcessor;
  for (const TSettingRow& row : SetupMap()) {
    // An empty std::function throws when called, so shown-only rows must be dropped first. The
    // processor test also applies to savedAlways rows.
    if (!row.save || !SavedFor(row.saveFor, creditProcessor)) continue;
    // If the box showed "3", the owner left it and the file now holds 4, the values equal the
    // shown ones, the row is skipped and 4 stays. Without a shown copy the 3 would be written
    // back.
    if (shown == nullptr || row.savedAlways || SetupRowChanged(row, values, *shown)) row.save(values, models);
  }
}

}  // namespace quorlen
