#include "server/intake/request_codes.h"

#include <cctype>
#include <cstdint>
#include <exception>

#include "common/cards/field_validators.h"
#include "common/cards/micr_line.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/settings_helpers.h"
#include "common/base/text_helpers.h"
#include "common/system/transact_log.h"
#include "common/settings/vskkdr_ini.h"
#include "server/core/tran_utilities.h"
#include "server/intake/intake_text.h"

namespace quorlen {

namespace {

const std::string kEmpty;

const std::string& Field(const std::vector<std::string>& fields, int n) {
  return n >= 0 && static_cast<std::size_t>(n) < fields.size() ? fields[static_cast<std::size_t>(n)]
                                                               : kEmpty;
}

// The combined expiry/track field of the ICVerify card codes: the expiry, or
// the expiry followed directly by the swiped track.
void SplitExpiryTrack(const std::string& field, std::string& expiry, std::string& track) {
  expiry = GetExpirationData(field);
  track = GetTrackData(field);
}

// Both must be non-negative amounts (each then rewritten with two decimals)
// for the sum to be formed; otherwise validation judges the amount as it is.
void AddTip(TQVTran& tran) {
  if (tran.TIPAMOUNT.empty()) tran.TIPAMOUNT = "0.00";
  if (!ValidateAmountNotNegative(tran.AMOUNT) || !ValidateAmountNotNegative(tran.TIPAMOUNT)) return;
  int64_t amount = 0;
  int64_t tip = 0;
  if (ParseAmountToCents(tran.AMOUNT, amount) && ParseAmountToCents(tran.TIPAMOUNT, tip)) {
    tran.AMOUNT = CentsToAmountText(amount + tip);
  }
}

void ReadCheckByProcessor(const std::vector<std::string>& fields, TQVTran& tran) {
  const std::string& idOrMicr = Field(fields, 3);
  tran.DLN = idOrMicr;
  tran.CUSTOMERID = idOrMicr;
  const TVSKKDRini merchant;
  // EFSNet takes every check by its MICR line; the first processor's MICR
  // services take the routing and account numbers, never the line as typed.
  const bool efsnet = merchant.CreditCardProcessor == 1;
  const TMonitorSetup setup;
  if (!efsnet && !CheckServiceReadsMicr(setup.CheckVerType)) {
    tran.TRANSACTIONTYPE = ttCheckVerification;
    tran.CHECKNO = Field(fields, 7);
    return;
  }
  tran.TRANSACTIONTYPE = ttCheckMICRVerification;
  const TMicrLine micr = ReadMicrLine(idOrMicr);
  tran.CHECKROUTINGNO = micr.Routing;
  tran.CHECKACCOUNTNO = micr.Account;
  // A page whose check number has a box of its own writes it apart.
  tran.CHECKNO = efsnet || Field(fields, 7).empty() ? micr.CheckNo : Field(fields, 7);
}

void ApplyRule(const TFieldRule& rule, const std::string& field, TQVTran& tran) {
  switch (rule.kind) {
    case TFieldKind::Text:
      tran.*rule.text = field;
      break;
    case TFieldKind::UpperText:
      tran.*rule.text = UpperCase(field);
      break;
    case TFieldKind::TwoTexts:
      tran.*rule.text = field;
      tran.*rule.text2 = field;
      break;
    case TFieldKind::YesNo:
      tran.*rule.flag = TextToBool(field);
      break;
    case TFieldKind::TrueOnTorY: {
      const std::string upper = UpperCase(field);
      tran.*rule.flag = upper == "T" || upper == "Y";
      break;
    }
    case TFieldKind::ReceiptField:
      tran.REGISTER = ReceiptFieldRegister(field);
      tran.RECEIPT = ReceiptFieldReceiptNo(field);
      break;
    case TFieldKind::ExpiryTrack:
      SplitExpiryTrack(field, tran.EXPIRATION, tran.TRACK);
      break;
    case TFieldKind::Register:
      tran.REGISTER = DefaultRegister(field);
      break;
  }
}

bool IsAccount(std::string TQVTran::*member) {
  return member == &TQVTran::ACCOUNT || member == &TQVTran::ACCOUNT_2ND ||
         member == &TQVTran::CHECKACCOUNTNO;
}

bool IsSecret(std::string TQVTran::*member) {
  return member == &TQVTran::TRACK || member == &TQVTran::TRACK_2ND || member == &TQVTran::CV ||
         member == &TQVTran::CVV_2ND || member == &TQVTran::DEBITPIN;
}

}  // namespace

std::string DefaultRegister(const std::string& text) { return text.empty() ? "QUORLEN" : text; }

const TRequestCode* FindRequestCode(const std::string& code) {
  for (const auto table : {IcvRequestCodeTable(), QvRequestCodeTable(), GiftRequestCodeTable()}) {
    for (const TRequestCode& row : table) {
      if (code == row.code) return &row;
    }
  }
  return nullptr;
}

void ReadRequestCode(const TRequestCode& code, const std::vector<std::string>& fields, TQVTran& tran) {
  try {
    if (code.step == TCodeStep::ReviewReports) {
      // Never processed: no type, so that the type of an earlier line of the
      // same request cannot make this line a transaction of its own.
      tran.TRANSACTIONTYPE = ttNone;
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = "Please Review Reports in the Quorlen Software";
      return;
    }
    tran.TRANSACTIONTYPE = code.type;
    // Our terminal's void and force alone name a picked row: no line keeps
    // the one of the line before.
    tran.PICKEDROW.clear();
    for (const TFieldRule& rule : code.fields) ApplyRule(rule, Field(fields, rule.field), tran);
    tran.REQUESTFORMAT = code.lineFormat;
    switch (code.step) {
      case TCodeStep::AddTipFindPreAuth:
        tran.LOCATEPREAUTH = true;
        AddTip(tran);
        break;
      case TCodeStep::AddTip:
        AddTip(tran);
        break;
      case TCodeStep::CheckByProcessor:
        ReadCheckByProcessor(fields, tran);
        break;
      case TCodeStep::None:
      case TCodeStep::ReviewReports:
        break;
    }
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ") + code.reader + "- " + e.what());
    throw;
  }
}

std::vector<std::string> ShowableFields(const TRequestCode& code, std::vector<std::string> fields) {
  for (const TFieldRule& rule : code.fields) {
    if (rule.field < 0 || static_cast<std::size_t>(rule.field) >= fields.size()) continue;
    std::string& field = fields[static_cast<std::size_t>(rule.field)];
    if (rule.kind == TFieldKind::ExpiryTrack) {
      std::string expiry;
      std::string track;
      SplitExpiryTrack(field, expiry, track);
      if (!track.empty()) field = expiry;
    } else if (rule.text != nullptr && IsAccount(rule.text)) {
      field = MaskAccount(field);
    } else if (rule.text != nullptr && IsSecret(rule.text)) {
      field.clear();
    }
  }
  return fields;
}

}  // namespace quorlen
