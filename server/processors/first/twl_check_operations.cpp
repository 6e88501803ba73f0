// The first processor's PIN debit sale and return, the paper-check
// verification and the four electronic-check transactions, each one IRetail
// call inside the link's frame.
#include <string>

#include "common/cards/cc_util.h"
#include "common/cards/option_tables.h"
#include "common/settings/settings_helpers.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "server/processors/first/twl_transactions.h"

namespace quorlen {

namespace {

// The host has no paper-check verification under the electronic-check service.
constexpr int kCheckVerECheck = 10;
constexpr const char* kNoCheckService = "Check verification not available for the configured check service";
// The link refuses a check service outside 1 to 8 before it dials; the clerk
// can do nothing with its text, the manager can. The trace keeps the link's.
constexpr HRESULT kInvalidCheckTypeCode = static_cast<HRESULT>(0x80040033);
constexpr const char* kCheckServiceNotSetUp =
    "Check verification is not set up on the server: ask the manager to choose the check service in the server's "
    "Setup";

// The e-check service knows the store by its own merchant id, which the
// terminal's Setup keeps in the installation's Quorlen.ini (not in the
// processor's DezOri.INI). Without it the link refuses every e-check: the
// refusal names the setting and its file instead.
constexpr const char* kNoCheckMID =
    "E-check merchant id not set: CHECKMID in [GENERAL] of Quorlen.ini (the terminal's Setup, \"eCheck "
    "Merchant ID\") is empty";

// True means the transaction has already been declined and traced, so each caller returns at once
// without reaching the link. Trim runs first, so an id made up only of blanks is refused like an
// empty one.
bool RefusedWithoutCheckMID(TQVTran& tran, const std::string& checkMID) {
  if (!Trim(checkMID).empty()) return false;
  DeclineWithTrace(tran, kNoCheckMID);
  return true;
}

// The check's id as the host takes it: a driver's licence with its state.
std::string CheckId(const TQVTran& tran) {
  // Type "D" with state "TX" and id "1234" gives "TX-1234"; for other id types the number goes
  // alone and the state is left out of it.
  return tran.CHECKIDTYPE == "D" ? tran.STATE + "-" + tran.CHECKID : tran.CHECKID;
}

// The customer ids of a MICR verification by service: (bstrCustId, bstrAddCustId).
std::pair<std::string, std::string> MicrCustomerIds(const TQVTran& tran, int service) {
  // Routing number first, then account number, with nothing between them: "123456789" and "555"
  // give "123456789555".
  const std::string full = tran.CHECKROUTINGNO + tran.CHECKACCOUNTNO;
  // The place in the pair matters as much as the value: services 1 and 3 fill the first id,
  // CheckVerTarnwellMICR only the second. A service not listed gets two empty ids, and the
  // verification is still sent.
  switch (service) {
    case 1:  // Scan Full MICR
      return {full, ""};
    case 3:  // Scan Partial MICR
      return {tran.CHECKACCOUNTNO, ""};
    case CheckVerTarnwellMICR:
      return {"", full};
    default:
      return {"", ""};
  }
}

}  // namespace

// Sends the sale and, when OverrideDuplicate returns true, calls itself once more with isOverride
// set. The second request then carries the flag and is logged under the override wording.
void TTWLRetailTransactions::DebitPurchaseTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) {
  Guarded("DebitPurchaseTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    // Both amounts are converted before CallAs, so a conversion that fails does so before anything
    // is sent.
    const ComLong cents = Cents(tran.AMOUNT);
    const ComLong cashBack = Cents(tran.CASHBACKAMOUNT);
    const bool answered = CallAs(
        tran, &retail, "DBPurchase",
        isOverride ? "DBPurchase (Override)- Contacting Processor..." : "DBPurchase - Contacting Processor...",
        "DBPurchase return code: ", true, [&] {
          return RetailOf(retail).DBPurchase(Flag(isOverride), GetTrack2(tran.TRACK), tran.DEBITPIN, tran.DEBITKEY,
                                             cents, cashBack, "", "", "", "", ClerkId(tran.CLERK), tran.MERCHANTID,
                                             tran.BANKID, tran.MARKETTYPE, tran.CLERK, tran.RECEIPT, tran.REGISTER,
                                             FAppCode);
        });
    // Without an answer there is no result code to read. Leaving here also skips the override, so
    // an unanswered sale is not sent a second time from this method.
    if (!answered) return;
    GetTranResultCode(tran);
    if (OverrideDuplicate(tran, isOverride)) DebitPurchaseTransaction(tran, true, retail);
  });
}

// Follows the same path as the debit purchase, duplicate override included, but sends no cash back
// amount.
void TTWLRetailTransactions::DebitReturnTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) {
  Guarded("DebitReturnTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    // Unlike the card return, the debit return keeps the amount's sign.
    const ComLong cents = Cents(tran.AMOUNT);
    const bool answered =
        Call(tran, retail, isOverride ? "DBReturn (Override)" : "DBReturn", "DBReturn return code: ", [&] {
          return RetailOf(retail).DBReturn(Flag(isOverride), GetTrack2(tran.TRACK), tran.DEBITPIN, tran.DEBITKEY,
                                           cents, "", 0, "", "", "", "", "", "", "", "", ClerkId(tran.CLERK),
                                           tran.MERCHANTID, tran.BANKID, tran.MARKETTYPE, tran.CLERK, tran.RECEIPT,
                                           tran.REGISTER, FAppCode);
        });
    if (!answered) return;
    GetTranResultCode(tran);
    // The nested call starts from the beginning: it reloads the settings and builds the request
    // again from tran. The request fields of tran must therefore still hold their values after
    // GetTranResultCode has run.
    if (OverrideDuplicate(tran, isOverride)) DebitReturnTransaction(tran, true, retail);
  });
}

// Serves two kinds of verification. The MICR kind identifies the customer by the check's numbers
// and sends an empty birth date and state code 0; the other kind sends the licence number, the
// birth date and a state code looked up for the service.
void TTWLRetailTransactions::CheckVerificationTransaction(TQVTran& tran, IRetailRef retail) {
  Guarded("CheckVerificationTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    const int service = FSetup.CheckVerType;
    const bool micr = tran.TRANSACTIONTYPE == ttCheckMICRVerification;
    int stateCode = 0;
    // The lookup's return value is dropped on purpose: a state it cannot translate does not stop
    // the verification, and stateCode starts at 0.
    if (!micr) (void)StateToCheckStateCode(tran.STATE, service, stateCode);
    // Tested before Call, so this service is declined without a request and GetTranResultCode has
    // nothing to read.
    if (service == kCheckVerECheck) {
      DeclineWithTrace(tran, kNoCheckService);
      return;
    }
    const auto [customerId, additionalId] =
        micr ? MicrCustomerIds(tran, service) : std::pair<std::string, std::string>{tran.DLN, ""};
    const bool answered = Call(tran, retail, "CHVerification", "CHVerification return code: ", [&] {
      // The link gets the normalized service number, while the customer ids and the state code
      // above were chosen by the number as configured. Keep the two apart when adding a service.
      return RetailOf(retail).CHVerificationReq(NormalizeCheckVerType(service), Cents(tran.AMOUNT), customerId,
                                                micr ? "" : tran.DOB, stateCode, 1, tran.CHECKNO, additionalId, "",
                                                "", ClerkId(tran.CLERK), tran.MERCHANTID, tran.BANKID,
                                                tran.MARKETTYPE, tran.CLERK, tran.RECEIPT, tran.REGISTER, FAppCode);
    });
    // Result codes are read only after an answer. Without one, just the invalid-service code has
    // its description replaced; other failures keep what Call left in tran.
    if (answered) {
      GetTranResultCode(tran);
    } else if (FReturnCode == kInvalidCheckTypeCode) {
      tran.RESULT_DESCRIPTION = kCheckServiceNotSetUp;
    }
  });
}

void TTWLRetailTransactions::ECheckVerifyTransaction(TQVTran& tran, IRetailRef retail) {
  Guarded("ECheckVerifyTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    // Stands ahead of Call in all four e-check methods, so a store without the id gets the decline
    // text and no request goes out.
    if (RefusedWithoutCheckMID(tran, FMerchantIni.CheckMID)) return;
    const std::string id = CheckId(tran);
    const bool answered = Call(tran, retail, "ECheckVerification", "ECheckVerification return code: ", [&] {
      // Only "S" in CHECKENTRY sets the flag; other values, empty included, clear it. AMOUNT and
      // SALEAMOUNT go as tran holds them, not through Cents as in the debit and paper-check calls.
      return RetailOf(retail).ECheckVerification(tran.CHECKTYPE, Flag(tran.CHECKENTRY == "S"), tran.CHECKMICR,
                                                 tran.CHECKNO, tran.AMOUNT, tran.SALEAMOUNT, tran.CHECKIDTYPE, id,
                                                 tran.STATE, FMerchantIni.CheckMID, tran.CLERK, tran.RECEIPT,
                                                 tran.REGISTER, FAppCode);
    });
    // The e-check methods pass true here, while the debit and paper-check methods leave this
    // argument at its default.
    if (answered) GetTranResultCode(tran, true);
  });
}

// The void names the check by its MICR data and amounts alone; no customer id, state or check
// number is sent.
void TTWLRetailTransactions::ECheckVoidTransaction(TQVTran& tran, IRetailRef retail) {
  Guarded("ECheckVoidTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    if (RefusedWithoutCheckMID(tran, FMerchantIni.CheckMID)) return;
    const bool answered = Call(tran, retail, "ECheckVoidTransaction", "ECheckVoidTransaction return code: ", [&] {
      return RetailOf(retail).ECheckVoid(tran.CHECKMICR, tran.AMOUNT, tran.SALEAMOUNT, FMerchantIni.CheckMID,
                                         tran.CLERK, tran.RECEIPT, tran.REGISTER, FAppCode);
    });
    if (answered) GetTranResultCode(tran, true);
  });
}

// A host call of its own, not a repeat with a flag as the debit override is. It sends the customer
// id in the same form as the verification, but no check type, entry flag or check number.
void TTWLRetailTransactions::ECheckOverrideTransaction(TQVTran& tran, IRetailRef retail) {
  Guarded("ECheckOverrideTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    if (RefusedWithoutCheckMID(tran, FMerchantIni.CheckMID)) return;
    const std::string id = CheckId(tran);
    const bool answered = Call(tran, retail, "ECheckOverrideTransaction", "ECheckOverrideTransaction return code: ", [&] {
      return RetailOf(retail).ECheckOverride(tran.CHECKMICR, tran.AMOUNT, tran.SALEAMOUNT, tran.CHECKIDTYPE, id,
                                             tran.STATE, FMerchantIni.CheckMID, tran.CLERK, tran.RECEIPT,
                                             tran.REGISTER, FAppCode);
    });
    if (answered) GetTranResultCode(tran, true);
  });
}

// Sends the counts and amounts of authorised and voided checks just as the caller put them in
// tran; nothing is added up or compared here.
void TTWLRetailTransactions::ECheckDepositTransaction(TQVTran& tran, IRetailRef retail) {
  Guarded("ECheckDepositTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    if (RefusedWithoutCheckMID(tran, FMerchantIni.CheckMID)) return;
    const bool answered = Call(tran, retail, "ECheckDepositTransaction", "ECheckDepositTransaction return code: ", [&] {
      return RetailOf(retail).ECheckDeposit(tran.DEPOSIT_AUTHCOUNT, tran.DEPOSIT_AUTHAMOUNT, tran.DEPOSIT_VOIDCOUNT,
                                            tran.DEPOSIT_VOIDAMOUNT, FMerchantIni.CheckMID, tran.CLERK,
                                            tran.RECEIPT, tran.REGISTER, FAppCode);
    });
    if (answered) GetTranResultCode(tran, true);
  });
}

}  // namespace quorlen
