/*
 * Turns named arguments into request objects and packed messages that tests can compare. A struct
 * holds the constructor arguments of a request as members with defaults; a test overrides a few
 * with designated initializers, and the make step passes them by position and hands back a request
 * the caller owns. The fixture writes the settings file before the test body runs, because packing
 * takes the bank and merchant ids from there when the request brings none. Its packing helper then
 * gives the message as text, to be matched with an expected text that went through the separator
 * conversion.
 */
#pragma once
// Requests with everyday arguments that a case changes by name, a settings
// file with known ids, and the packing of a message for comparison. Messages
// are written with "|" for each field separator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "KDRCom/messages/batch_requests.h"
#include "KDRCom/messages/check_request.h"
#include "KDRCom/messages/credit_requests.h"
#include "KDRCom/messages/debit_requests.h"
#include "KDRCom/messages/echeck_requests.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

// The account runs up to the '=' and the expiry follows it, so a request built from this track
// alone reports 4111111111111111 and 2512.
inline const std::string kTrack2 = "4111111111111111=25121011000012345678";
// The same card in the other layout: a leading B, the account, a name between two '^' signs, then
// the expiry 2512. Both tracks must keep the account of kVisa, since tests compare them with it.
inline const std::string kTrack1 = "B4111111111111111^DOE/JOHN^2512101000000";
inline const std::string kVisa = "4111111111111111";
inline const std::string kMasterCard = "5500000000000004";
inline const std::string kAmex = "371449635398431";
inline const std::string kDiscover = "6011000000000004";
inline const std::string kJcb = "3530111333300000";
// Sixteen characters is the longest PIN block that packs: the refusal test adds one more and
// expects -1004.
inline const std::string kPin = "0123456789ABCDEF";
inline const std::string kKsn = "FFFF9876543210E0";
// Must hold no colon, because colons separate the fields of an e-check frame and a MICR line with
// one is refused.
inline const std::string kMicr = "T123456789A987654C1001";

using RequestPtr = std::unique_ptr<CRequest>;
using MakeRequest = std::function<RequestPtr()>;

// Designated initializers have to follow the order of declaration, so moving a member breaks the
// cases that name it together with others. The defaults describe a card read from its track; a
// keyed case sets keyed and gives an account.
struct Purchase {
  bool override = false;
  std::string routing{};
  bool keyed = false, present = true, recurring = false, purchaseCard = false, contactless = false;
  std::string zip{}, address{}, receipt{}, track = kTrack2;
  std::int32_t amount = 1000, amount2 = 0;
  std::string customer{}, account{}, expiry{}, cvv2Presence{}, cvv2Value{}, shift{}, clerk{}, merchant{}, bank{},
      market{};

  // Neighbouring arguments often share a type, so swapping two of them, such as zip and address,
  // still compiles and shows up as a wrong message.
  std::unique_ptr<CCPurTranReq> Make() const {
    return std::make_unique<CCPurTranReq>(override, routing, keyed, present, recurring, purchaseCard, contactless,
                                          zip, address, receipt, track, amount, amount2, customer, account, expiry,
                                          cvv2Presence, cvv2Value, shift, clerk, merchant, bank, market);
  }
};

// Unlike the purchase it has no second amount, so the message leaves that field empty even for a
// purchase card.
struct PreAuth {
  std::string routing{};
  bool keyed = false, present = true, recurring = false, purchaseCard = false, contactless = false;
  std::string zip{}, address{}, track = kTrack2;
  std::int32_t amount = 1000;
  std::string account{}, expiry{}, cvv2Presence{}, cvv2Value{}, shift{}, clerk{}, merchant{}, bank{}, market{};

  std::unique_ptr<CCPreAuthTranReq> Make() const {
    return std::make_unique<CCPreAuthTranReq>(routing, keyed, present, recurring, purchaseCard, contactless, zip,
                                              address, track, amount, account, expiry, cvv2Presence, cvv2Value, shift,
                                              clerk, merchant, bank, market);
  }
};

// The force and the completion take the same arguments.
struct Capture {
  bool override = false;
  std::string routing{};
  bool keyed = false, present = true, recurring = false, purchaseCard = false, contactless = false;
  std::string origApproval = "123456", receipt{}, avsResult{}, aci{}, transId{}, validation{}, authSource{},
              response{}, track = kTrack2;
  // With origAuth at 0 the two requests differ: a completion sends the field as 0, a force leaves
  // it empty.
  std::int32_t amount = 1000, origAuth = 0, amount2 = 0;
  std::string customer{}, account{}, expiry{}, cvv2Result{}, shift{}, clerk{}, merchant{}, bank{}, market{};
  bool offline = false;
  // For a force, a given posEntry is the code to start from, and it is then changed in place:
  // 901000000000 goes out as 901000010000 for a keyed mail-order card.
  std::string posEntry{}, acquirerRef{}, marketData{}, merchantType{};

  // Request needs a constructor that takes this whole list in this order; a type without one fails
  // to compile here.
  template <typename Request>
  std::unique_ptr<Request> Make() const {
    return std::make_unique<Request>(override, routing, keyed, present, recurring, purchaseCard, contactless,
                                     origApproval, receipt, avsResult, aci, transId, validation, authSource, response,
                                     track, amount, origAuth, amount2, customer, account, expiry, cvv2Result, shift,
                                     clerk, merchant, bank, market, offline, posEntry, acquirerRef, marketData,
                                     merchantType);
  }
  std::unique_ptr<CCForceTranReq> Force() const { return Make<CCForceTranReq>(); }
  std::unique_ptr<CCPreAuthCompletionTranReq> Completion() const { return Make<CCPreAuthCompletionTranReq>(); }
};

struct Return {
  bool override = false;
  std::string routing{};
  bool keyed = false, purchaseCard = false, contactless = false;
  std::string track = kTrack2;
  std::int32_t amount = 1000, amount2 = 0;
  std::string customer{}, account{}, expiry{}, batch{};
  // Zero stands for "not given": an item or origDate of 0 leaves its field empty, while an empty
  // batch is sent as 0. A date of 1208 and a time of 93000 are joined as 120893000, without
  // padding.
  std::int32_t item = 0, origDate = 0, origTime = 0;
  std::string shift{}, clerk{}, merchant{}, bank{}, market{};

  std::unique_ptr<CCRetTranReq> Make() const {
    return std::make_unique<CCRetTranReq>(override, routing, keyed, purchaseCard, contactless, track, amount, amount2,
                                          customer, account, expiry, batch, item, origDate, origTime, shift, clerk,
                                          merchant, bank, market);
  }
};

struct PartialReversal {
  std::int32_t type = 0;
  std::string account = kVisa, expiry = "1225";
  // The new amount goes out before the authorised one, so the defaults appear as 500 and then
  // 1000.
  std::int32_t newAmount = 500, origAuth = 1000;
  std::string origApproval = "123456", aci = "A", transId = "X1", acquirerRef{};
  bool keyed = false, present = true, recurring = false, purchaseCard = false;
  std::string routing{}, shift{}, clerk{}, merchant{}, bank{}, market{};

  std::unique_ptr<CCParRevTranReq> Make() const {
    return std::make_unique<CCParRevTranReq>(type, account, expiry, newAmount, origAuth, origApproval, aci, transId,
                                             acquirerRef, keyed, present, recurring, purchaseCard, routing, shift,
                                             clerk, merchant, bank, market);
  }
};

struct Admin {
  // The kind is matched with its letter case: "totals review" is refused with -1004.
  std::string kind = "Totals Review", routing{};
  std::int32_t item = 0;
  std::string shift{}, clerk{}, merchant{}, bank{}, market{};

  std::unique_ptr<CAdminTranReq> Make() const {
    return std::make_unique<CAdminTranReq>(kind, routing, item, shift, clerk, merchant, bank, market);
  }
};

struct CheckVerification {
  std::int32_t type = 3;
  std::string customer = "CUST1", date{};
  std::int32_t amount = 2500;
  // A single digit is padded on sending, 5 to 05, and three characters are refused.
  std::string state = "5";
  std::int32_t personalOrBusiness = 1;
  std::string checkNo{}, additionalCustomer{}, routing{}, shift{}, clerk{}, merchant{}, bank{}, market{};

  std::unique_ptr<CCHVerTranReq> Make() const {
    return std::make_unique<CCHVerTranReq>(type, customer, date, amount, state, personalOrBusiness, checkNo,
                                           additionalCustomer, routing, shift, clerk, merchant, bank, market);
  }
};

struct ECheckVerification {
  std::string checkType = "P";
  bool scanned = false;
  std::string micr = kMicr, checkNumber = "1001", checkAmount = "25.00", saleAmount = "20.00", idType = "D",
              id = "X9", state = "CA", mid = "MID01";

  std::unique_ptr<ECheckVerTranReq> Make() const {
    return std::make_unique<ECheckVerTranReq>(checkType, scanned, micr, checkNumber, checkAmount, saleAmount, idType,
                                              id, state, mid);
  }
};

struct DebitPurchase {
  bool override = false;
  std::string routing{};
  std::int32_t amount = 1000, cashBack = 0;
  // A date without a time is left out of the message, so a case that wants the date sent must give
  // both.
  std::string track = kTrack2, pin = kPin, ksn = kKsn, date{}, time{}, shift{}, clerk{}, merchant{}, bank{};

  std::unique_ptr<CDBPurTranReq> Make() const {
    return std::make_unique<CDBPurTranReq>(override, routing, amount, cashBack, track, pin, ksn, date, time, shift,
                                           clerk, merchant, bank);
  }
};

struct DebitReturn {
  bool override = false;
  std::string routing{};
  std::int32_t amount = 1000;
  std::string track = kTrack2, pin = kPin, ksn = kKsn, batch = "12";
  std::int32_t item = 5;
  // The trace number stands before the reference here and in the constructor, but after it in the
  // message.
  std::string trace = "TRACE00001", reference = "REF001", origDate{}, origTime{}, date{}, time{}, shift{}, clerk{},
              merchant{}, bank{};

  std::unique_ptr<CDBRetTranReq> Make() const {
    return std::make_unique<CDBRetTranReq>(override, routing, amount, track, pin, ksn, batch, item, trace, reference,
                                           origDate, origTime, date, time, shift, clerk, merchant, bank);
  }
};

// "|" stands for FS.
inline std::string Fs(std::string text) {
  // Each bar is replaced, so an expected text cannot hold a bar that is meant as data.
  std::replace(text.begin(), text.end(), '|', kFS);
  return text;
}

// A system root whose settings file holds bank id 213500, merchant id
// 900000000000123 and system info TWLSYS01.
class RequestTest : public TempRootTest {
 protected:
  // The bank id 213500 and the merchant id 900000000000123 run together in one field, with no
  // separator between them.
  static constexpr const char* kSettingsIds = "213500900000000000123";

  // The file is written again for each test, so a test may rewrite or remove it without changing
  // what the next one starts from.
  void SetUp() override {
    root_.Write("TWL/DezOri.INI",
                "[MERCHANT DETAILS]\r\nBANKID=213500\r\nMERCHANTID=900000000000123\r\n"
                "[APPLICATION DETAILS]\r\nSYSINFO=TWLSYS01\r\n");
  }

  // The packed message; empty with a test failure when packing fails.
  static std::string Pack(CRequest& request) {
    // The reported length, not a NUL, marks the end of the message, so the text is built from
    // pointer and length.
    std::array<char, CRequest::kMessageSize> buffer{};
    std::int32_t length = 0;
    const int result = request.GetMessage(buffer, length);
    // GoogleTest's fatal checks cannot be used in a function that returns a value. This one lets
    // the function go on, and the next line gives an empty text for a refused message.
    EXPECT_EQ(result, 0);
    return result == 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : "";
  }
};

}  // namespace quorlen::testing
