#include "server/core/tran_utilities.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <exception>
#include <limits>
#include <string_view>
#include <vector>

#include "common/settings/concord_ini.h"
#include "common/store/gift_detail_items.h"
#include "common/store/last_tran_records.h"
#include "common/store/original_rule.h"
#include "common/store/qv_database.h"
#include "common/settings/monitor_setup.h"
#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/settings_on_file.h"
#include "common/base/text_helpers.h"
#include "common/system/transact_log.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ascii_text.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

void TraceFailure(const char* operation, const std::string& message) {
  TransactLog(true, 0, std::string("ERROR: ") + operation + "- " + message);
}

// Reads a decimal amount exactly and gives its value times 100 as the system's
// money arithmetic does: rounded half away from zero at two decimals, then cut
// toward zero. False for anything that is not a plain decimal number.
bool DollarsTextToPennies(const std::string& text, int64_t& pennies) {
  std::string_view s = text;
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  const auto point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
  if (whole.empty() && fraction.empty()) return false;
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (!std::all_of(whole.begin(), whole.end(), isDigit) ||
      !std::all_of(fraction.begin(), fraction.end(), isDigit))
    return false;

  constexpr __int128 kMax = std::numeric_limits<int64_t>::max();
  __int128 value = 0;
  for (char c : whole) {
    value = value * 10 + (c - '0');
    if (value > kMax) return false;
  }
  const auto digit = [&](std::size_t i) { return i < fraction.size() ? fraction[i] - '0' : 0; };
  value = value * 100 + digit(0) * 10 + digit(1);
  // value*100 keeps the digits from the third decimal on as its own decimals;
  // rounding those to two places carries into the whole cents only from .995 up.
  if (digit(2) == 9 && digit(3) == 9 && digit(4) >= 5) ++value;
  if (value > kMax) return false;
  pennies = static_cast<int64_t>(negative ? -value : value);
  return true;
}

// The gift batch reference counter is advanced on the number in the file,
// under its lock, so no settings object that loaded it earlier, and no other
// writer of the file, can hand the same number out again.
int AdvanceGiftBatchRefNo(int step) {
  return static_cast<int>(
      AdvanceSettingsCounter(TMonitorSetup::FileName(), "GIFTCARD", "GIFTBATCHREFNO", step, 0, step < 0 ? 1 : LLONG_MIN));
}

// Folders are compared as the system names them: as this machine sees them
// (a setting may name a folder "C:\X\Y", a request file lies in its mapped
// path), without letter case and without trailing separators.
std::string FolderKey(const std::string& folder) {
  std::string key = folder.empty() ? folder : MapPath(folder);
  while (!key.empty() && (key.back() == '\\' || key.back() == '/')) key.pop_back();
  return UpperCase(key);
}

// Index of the merchant (or store) for a folder: the first one for the
// server's own folder and for a folder nobody has, else the first with it.
template <typename FolderOf>
int IndexForFolder(const std::string& folder, const std::string& serverFolder, int count,
                   FolderOf folderOf) {
  const std::string key = FolderKey(folder);
  if (key == FolderKey(serverFolder)) return 0;
  for (int i = 0; i < count; ++i)
    if (FolderKey(folderOf(i)) == key) return i;
  return 0;
}

enum class MerchantValue { MerchantID, BankID, MarketType };

std::string ValueForFolder(const std::string& folder, MerchantValue what) {
  TVSKKDRini merchants;
  TMonitorSetup server;
  if (merchants.CreditCardProcessor == 0) {
    const int i = IndexForFolder(folder, server.TransactionDir, merchants.MerchantCount,
                                 [&](int n) { return merchants.GetTransactionFolder(n); });
    switch (what) {
      case MerchantValue::MerchantID: return merchants.GetMerchantID(i);
      case MerchantValue::BankID: return merchants.GetBankID(i);
      case MerchantValue::MarketType: return merchants.GetMarketType(i);
    }
  }
  if (merchants.CreditCardProcessor == 1 && what == MerchantValue::MerchantID) {
    TConcordINI stores;
    const int i = IndexForFolder(folder, server.TransactionDir, stores.StoreCount,
                                 [&](int n) { return stores.GetTransactionFolder(n); });
    return stores.GetStoreID(i);
  }
  return {};
}

std::string GuardedValueForFolder(const char* operation, const std::string& folder,
                                  MerchantValue what) {
  try {
    return ValueForFolder(folder, what);
  } catch (const std::exception& e) {
    TraceFailure(operation, e.what());
  }
  return {};
}

// The kind of a gift row is its type caption; the card-type text is empty for
// rows read from the database, so both are looked at.
bool IsVoidRow(const TReportGCDetailRow& row) {
  const std::string_view voidName = GiftTypeNames[3];  // "SV TRANSACTION VOID"
  return row.Texts[gcREQTYPE] == voidName || row.Texts[gcCARDTYPE] == voidName;
}

constexpr auto kLinkFailureCodes = std::to_array<std::string_view>({"H1024", "H1032", "H39", "H32"});

}  // namespace

int64_t StrToPennies(const std::string& amount) {
  if (amount.empty()) return 0;
  int64_t pennies = 0;
  if (!DollarsTextToPennies(amount, pennies)) {
    TraceFailure("StrToPennies", "'" + amount + "' is not a valid floating point value");
    return 0;
  }
  return pennies;
}

std::string WideStringEmpty(const std::string& text) { return text; }

std::string FormatKdrReturnCode(int32_t code, bool failOver) {
  const unsigned low = static_cast<uint32_t>(code) & 0xFFFFu;
  const std::string text = "H" + PadLeft(std::to_string(low), '0', 2);
  if (!failOver ||
      std::find(kLinkFailureCodes.begin(), kLinkFailureCodes.end(), text) == kLinkFailureCodes.end())
    return text;
  try {
    // Switched in the file as it is now, and only from IP: a fail-over
    // writes nothing else, and a second one finds the link on the modem.
    if (FailOverFirstProcessorToModem()) TransactLog(true, 1, "IP/VPN connect failed - switching to modem");
  } catch (const std::exception& e) {
    TraceFailure("FormatKdrReturnCode", e.what());
  }
  return text;
}

std::string GetTrackData(const std::string& field) {
  try {
    const std::string upper = UpperCase(field);
    return upper.size() == 6 ? std::string() : SubText(upper, 5, static_cast<int>(upper.size()));
  } catch (const std::exception& e) {
    TraceFailure("GetExpAndTrackData", e.what());
  }
  return {};
}

std::string GetExpirationData(const std::string& field) {
  try {
    const std::string upper = UpperCase(field);
    return upper.size() == 6 ? SubText(upper, 3, 4) : SubText(upper, 1, 4);
  } catch (const std::exception& e) {
    TraceFailure("GetExpAndTrackData", e.what());
  }
  return {};
}

bool GetGiftReconValues(std::string& transId, std::string& amount) {
  transId.clear();
  amount.clear();
  try {
    // The server reads its own database, whatever the local-modem option says.
    const TLastGFTranFileRecord last(true, true);
    if (!IsGiftApprovalCode(last.RESULTCODE)) return false;
    transId = last.HOSTTRANSID;
    amount = last.AMT == "0+" ? "0" : last.AMT;
    return true;
  } catch (const std::exception& e) {
    TraceFailure("GetGiftReconValues", e.what());
  }
  return false;
}

std::string GetGiftBatchNo() {
  try {
    return std::to_string(TMonitorSetup().GiftBatchNo);
  } catch (const std::exception& e) {
    TraceFailure("GetGiftBatchNo", e.what());
  }
  return {};
}

std::string GetGiftBatchRefNo() {
  try {
    return std::to_string(AdvanceGiftBatchRefNo(+1));
  } catch (const std::exception& e) {
    // A request never goes without its reference: the caller's step answers
    // it not sent, for this cause.
    throw EQuorlenError(std::string("No gift card reference number could be taken: ") + e.what());
  }
}

void DecrementGiftBatchRefNo() {
  try {
    AdvanceGiftBatchRefNo(-1);
  } catch (const std::exception& e) {
    TraceFailure("DecrementGiftBatchRefNo", e.what());
  }
}

bool StartGiftBatch(int batchNo) {
  try {
    SetSettingsValues(TMonitorSetup::FileName(),
                      {{"GIFTCARD", "GIFTBATCHNO", std::to_string(batchNo)}, {"GIFTCARD", "GIFTBATCHREFNO", "1"}});
    return true;
  } catch (const std::exception& e) {
    TraceFailure("StartGiftBatch", e.what());
  }
  return false;
}

TOriginalOutcome FindGiftItemForVoid(const std::string& account, const std::string& amount,
                                     const std::string& receipt, std::string& batchNo, std::string& batchRefNo,
                                     std::string& itemNo) {
  try {
    const TLastGFTranFileRecord last(true, true);
    const LocalDateTime today = LocalNow();
    LocalDateTime threeDaysAgo = today;
    threeDaysAgo.day -= 3;
    threeDaysAgo = ToLocal(FromLocal(threeDaysAgo));

    TReportGCDetailItems rows;
    rows.Load(CaptionBatchNumbers, {last.BATCHNO}, threeDaysAgo, today);
    std::vector<TOriginalCandidate> candidates;
    std::vector<const TReportGCDetailRow*> of;
    for (int i = 0; i < rows.Count(); ++i) {
      const TReportGCDetailRow& row = rows.Row(i);
      const auto& text = row.Texts;
      if (!IsGiftApprovalCode(text[gcRESPONSECODE]) || IsVoidRow(row) || text[gcACCOUNT] != account) continue;
      TOriginalCandidate candidate;
      candidate[TOriginalKey::TransactionId] = Trim(text[gcTRANSID]);
      candidate[TOriginalKey::Reference] = text[gcBATCHNUM] + "/" + text[gcBATCHREFNUM];
      candidate[TOriginalKey::Receipt] = text[gcCUSTOMRECEIPT];
      candidate[TOriginalKey::Amount] = FormatPennies(text[gcAMOUNT]);
      candidates.push_back(std::move(candidate));
      of.push_back(&row);
    }
    // A gift void's row keeps the host transaction id of what it voided.
    TQVDatabase database;
    database.ExecWaiting("select origHostTransId, resultcode from qvtransaction where qvprocessor = 3"
                         " and trantype = 403 and ifnull(origHostTransId, '') != '' and date_time_local >= ?",
                         {FormatDateTime("yyyy-mm-dd", threeDaysAgo) + " 00:00:00"});
    while (database.Next()) {
      if (!IsGiftApprovalCode(database.FieldByName("RESULTCODE").AsString())) continue;
      const std::string voided = Trim(database.FieldByName("ORIGHOSTTRANSID").AsString());
      for (TOriginalCandidate& candidate : candidates) {
        if (candidate[TOriginalKey::TransactionId] == voided) candidate.Voided = true;
      }
    }
    TOriginalAsk ask;
    ask[TOriginalKey::Receipt] = receipt;
    ask[TOriginalKey::Amount] = FormatPennies(std::to_string(StrToPennies(amount)));
    const TOriginalMatch match = FindOriginal(TFollowUp::GiftVoid, ask, candidates);
    if (match.Outcome == TOriginalOutcome::Found) {
      const auto& text = of[static_cast<size_t>(match.Index)]->Texts;
      batchNo = text[gcBATCHNUM];
      batchRefNo = text[gcBATCHREFNUM];
      itemNo = text[gcTRANSID];
    }
    return match.Outcome;
  } catch (const std::exception& e) {
    TraceFailure("FindGiftItemForVoid", e.what());
  }
  return TOriginalOutcome::NotFound;
}

std::string LastTenChars(const std::string& text) {
  return text.size() > 10 ? text.substr(text.size() - 10) : text;
}

std::string LastEightChars(const std::string& text) {
  return text.size() > 8 ? text.substr(text.size() - 8) : text;
}

std::string FirstSixteenChars(const std::string& text) { return Trim(text.substr(0, 16)); }

std::string GetMerchantIDForFolder(const std::string& folder) {
  return GuardedValueForFolder("GetMerchantIDForFolder", folder, MerchantValue::MerchantID);
}

std::string GetBankIDForFolder(const std::string& folder) {
  return GuardedValueForFolder("GetBankIDForFolder", folder, MerchantValue::BankID);
}

std::string GetMarketTypeForFolder(const std::string& folder) {
  return GuardedValueForFolder("GetMarketTypeForFolder", folder, MerchantValue::MarketType);
}

}  // namespace quorlen
