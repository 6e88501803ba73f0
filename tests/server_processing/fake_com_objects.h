/*
 * Provides in-process doubles for three COM-style interfaces, so that a request processor can be
 * built and run with no server program started. The doubles keep two separate logs. A call that
 * reaches a retail or stored value double goes through Unused into one program-wide list and comes
 * back as a failure, while a general double answers S_OK and writes most of its calls to a list
 * its creator lends it. A test therefore checks the lent list for the calls it expects and the
 * program-wide one for calls that should not have happened. None of the doubles reads an argument,
 * fills a reference argument or checks the order of calls.
 */
#pragma once
// Objects that stand in for the local servers' objects in the processing
// tests: the General objects count their calls; Retail and StoreValue only
// have to exist, since the processor links under test are fakes as well.
#include <string>
#include <vector>

#include "common/com/com_igeneral.h"
#include "common/com/com_iretail.h"
#include "common/com/com_istorevalue.h"

namespace quorlen::testing {

// The methods of Retail and StoreValue called in this process, in order: a
// test may ask that none was.
inline std::vector<std::string>& UnusedCalls() {
  // Since the function is inline, every source file that includes this header shares this one
  // vector, built on the first call. Nothing here empties it, so entries stay from one test to the
  // next in the same process. A test that asks for no calls has to clear the list first or compare
  // with the size it had before.
  static std::vector<std::string> calls;
  return calls;
}

// Logs the call before failing it, so the entry is there even when the caller swallows the error.
// The text is copied into the list, so the pointer need only be valid during the call. The entry
// carries no object name: CCVoidReq on the retail double is logged as plain "CCVoidReq", and the
// two doubles can be told apart only because every stored value method starts with SV.
inline HRESULT Unused(const char* method) {
  UnusedCalls().push_back(method);
  // A failure and not S_OK, because the reference arguments are never filled: on success a caller
  // would go on to read an answer that nobody wrote.
  return local_server_error::Unexpected;
}

// Every method only passes its own name to Unused, so the object has no state and one instance can
// serve many processors. Each is marked override, so a parameter added, dropped or retyped in
// IRetail stops the build here and does not leave a stray overload behind. A new pure virtual
// method there needs an entry here before the class can be created again.
class FakeRetail : public IRetail {
 public:
  // The parameters are unnamed because none is read; only their number, types and order matter,
  // and they must match the interface exactly.
  HRESULT CCPurchaseReq(ComBool, ComBool, ComBool, ComBool, ComBool, ComBool, ComLong, ComLong,
                        ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                        ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                        ComText, ComText, ComTextRef) override {
    return Unused("CCPurchaseReq");
  }
  HRESULT BalanceReq(ComLong, ComLong, ComLong, ComLong, ComLong, ComLong, ComLong, ComLong,
                     ComLong, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                     ComText, ComText, ComText, ComTextRef) override {
    return Unused("BalanceReq");
  }
  HRESULT CCReturnReq(ComBool, ComBool, ComBool, ComBool, ComLong, ComLong, ComText, ComText,
                      ComText, ComText, ComText, ComLong, ComLong, ComLong, ComText, ComText,
                      ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                      ComTextRef) override {
    return Unused("CCReturnReq");
  }
  HRESULT CCForceReq(ComBool, ComBool, ComBool, ComBool, ComBool, ComBool, ComBool, ComLong,
                     ComLong, ComText, ComLong, ComText, ComText, ComText, ComText, ComText,
                     ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                     ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                     ComText, ComText, ComText, ComText, ComTextRef) override {
    return Unused("CCForceReq");
  }
  HRESULT CCVoidReq(ComText, ComText, ComLong, ComLong, ComText, ComText, ComText, ComText, ComText,
                    ComText, ComText, ComText, ComText, ComText, ComTextRef) override {
    return Unused("CCVoidReq");
  }
  HRESULT CCAdjustmentReq(ComBool, ComText, ComText, ComLong, ComLong, ComLong, ComText, ComText,
                          ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                          ComTextRef) override {
    return Unused("CCAdjustmentReq");
  }
  // Here and in the five review, balance and clear methods that follow, a flag reference comes
  // after the text reference. Both keep whatever the caller put in them, so after the failure the
  // flag says nothing about the call.
  HRESULT SingleItemReviewReq(ComLong, ComText, ComText, ComText, ComText, ComText, ComText,
                              ComText, ComText, ComText, ComTextRef, ComBoolRef) override {
    return Unused("SingleItemReviewReq");
  }
  HRESULT ThruItemReviewReq(ComLong, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                            ComText, ComText, ComTextRef, ComBoolRef) override {
    return Unused("ThruItemReviewReq");
  }
  HRESULT LastItemReviewReq(ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                            ComText, ComTextRef, ComBoolRef) override {
    return Unused("LastItemReviewReq");
  }
  HRESULT ForceBalReq(ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                      ComText, ComTextRef, ComBoolRef) override {
    return Unused("ForceBalReq");
  }
  HRESULT ClearHostReq(ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                       ComText, ComTextRef, ComBoolRef) override {
    return Unused("ClearHostReq");
  }
  // Not to be confused with the "TotalsReview(record|false|ref)" entry the hold line test expects.
  // That one is in the links' call list; a call arriving here would show as "TotalsReviewReq" in
  // UnusedCalls.
  HRESULT TotalsReviewReq(ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                          ComText, ComTextRef, ComBoolRef) override {
    return Unused("TotalsReviewReq");
  }
  HRESULT CHVerificationReq(ComLong, ComLong, ComText, ComText, ComLong, ComLong, ComText, ComText,
                            ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                            ComText, ComTextRef) override {
    return Unused("CHVerificationReq");
  }
  HRESULT DBPurchase(ComBool, ComText, ComText, ComText, ComLong, ComLong, ComText, ComText,
                     ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                     ComText, ComTextRef) override {
    return Unused("DBPurchase");
  }
  HRESULT DBReturn(ComBool, ComText, ComText, ComText, ComLong, ComText, ComLong, ComText, ComText,
                   ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                   ComText, ComText, ComText, ComText, ComTextRef) override {
    return Unused("DBReturn");
  }
  HRESULT DBReversal(ComLong, ComText, ComText, ComLong, ComLong, ComText, ComText, ComText,
                     ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                     ComTextRef) override {
    return Unused("DBReversal");
  }
  HRESULT CCParReversalReq(ComLong, ComText, ComText, ComLong, ComLong, ComText, ComText, ComText,
                           ComText, ComBool, ComBool, ComBool, ComBool, ComText, ComText, ComText,
                           ComText, ComText, ComText, ComText, ComText, ComText,
                           ComTextRef) override {
    return Unused("CCParReversalReq");
  }
  HRESULT CCPreAuthReq(ComBool, ComBool, ComBool, ComBool, ComBool, ComLong, ComText, ComText,
                       ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                       ComText, ComText, ComText, ComText, ComText, ComText, ComTextRef) override {
    return Unused("CCPreAuthReq");
  }
  // The logged text is the exact method name, which has no Req ending here, nor in the DB and
  // ECheck methods. A test that searches the list must spell it the same way.
  HRESULT CCPreAuthCompletion(ComBool, ComBool, ComBool, ComBool, ComBool, ComBool, ComBool,
                              ComLong, ComLong, ComText, ComLong, ComText, ComText, ComText,
                              ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                              ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                              ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                              ComText, ComTextRef) override {
    return Unused("CCPreAuthCompletion");
  }
  HRESULT ECheckVerification(ComText, ComBool, ComText, ComText, ComText, ComText, ComText, ComText,
                             ComText, ComText, ComText, ComText, ComText, ComTextRef) override {
    return Unused("ECheckVerification");
  }
  HRESULT ECheckVoid(ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                     ComTextRef) override {
    return Unused("ECheckVoid");
  }
  HRESULT ECheckOverride(ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                         ComText, ComText, ComTextRef) override {
    return Unused("ECheckOverride");
  }
  HRESULT ECheckDeposit(ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                        ComTextRef) override {
    return Unused("ECheckDeposit");
  }
};

// Works as FakeRetail does and logs to the same list, so calls on the two objects appear in the
// one order in which they were made.
class FakeStoreValue : public IStoreValue {
 public:
  HRESULT SVIssuanceReq(ComText, ComText, ComText, ComText, ComText, ComText, ComLong, ComText,
                        ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                        ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                        ComText, ComText, ComText, ComText, ComText, ComText, ComTextRef) override {
    return Unused("SVIssuanceReq");
  }
  HRESULT SVActivationReq(ComText, ComText, ComText, ComText, ComText, ComText, ComLong, ComText,
                          ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                          ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                          ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                          ComText, ComTextRef) override {
    return Unused("SVActivationReq");
  }
  HRESULT SVRedemptionReq(ComText, ComText, ComText, ComText, ComText, ComText, ComLong, ComText,
                          ComText, ComText, ComText, ComText, ComText, ComTextRef) override {
    return Unused("SVRedemptionReq");
  }
  HRESULT SVBalInquiryReq(ComText, ComText, ComText, ComText, ComText, ComText, ComLong, ComText,
                          ComText, ComText, ComText, ComText, ComText, ComTextRef) override {
    return Unused("SVBalInquiryReq");
  }
  HRESULT SVTranVoid(ComText, ComText, ComText, ComText, ComText, ComText, ComLong, ComText,
                     ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                     ComTextRef) override {
    return Unused("SVTranVoid");
  }
  HRESULT SVMercRetIssuanceReq(ComText, ComText, ComText, ComText, ComText, ComText, ComLong,
                               ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                               ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                               ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                               ComText, ComText, ComTextRef) override {
    return Unused("SVMercRetIssuanceReq");
  }
  HRESULT SVAccountReplaceReq(ComText, ComText, ComText, ComText, ComText, ComText, ComLong,
                              ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                              ComText, ComTextRef) override {
    return Unused("SVAccountReplaceReq");
  }
  HRESULT SVAccountCombinationReq(ComText, ComText, ComText, ComText, ComText, ComText, ComLong,
                                  ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                                  ComText, ComTextRef) override {
    return Unused("SVAccountCombinationReq");
  }
  // The only method of this class without a ComLong in seventh place, so a parameter list copied
  // from a neighbour would not match the interface.
  HRESULT SVBatchCloseOutReq(ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                             ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                             ComTextRef) override {
    return Unused("SVBatchCloseOutReq");
  }
  HRESULT SVAdjustmentReq(ComText, ComText, ComText, ComText, ComText, ComText, ComLong, ComText,
                          ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                          ComTextRef) override {
    return Unused("SVAdjustmentReq");
  }
  HRESULT SVMultIssuanceValueReq(ComText, ComText, ComText, ComText, ComText, ComText, ComLong,
                                 ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                                 ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                                 ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                                 ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                                 ComText, ComTextRef) override {
    return Unused("SVMultIssuanceValueReq");
  }
};

// Records "StartServer" and "DropLine" in the shared call list, after `name`.
template <typename General>
class FakeGeneral : public General {
 public:
  // The name is kept as the object's own copy, but the list is only borrowed: it must outlive this
  // object. Emptying it with clear() between steps is fine, as the execute tests do after building
  // a processor, since the vector itself stays in place.
  FakeGeneral(std::string name, std::vector<std::string>& calls)
      : name_(std::move(name)), calls_(calls) {}
  // No started or stopped state is kept. Two starts in a row give two entries and two S_OK
  // results, so a rule about order has to be checked on the list.
  HRESULT StartServer() override { return Record("StartServer"); }
  HRESULT StopServer() override { return Record("StopServer"); }
  HRESULT CreateTransHistory() override { return Record("CreateTransHistory"); }
  // Reports success but leaves the caller's text as it was, so code under test sees its own
  // earlier value as the version.
  HRESULT GetVersionInfo(ComTextRef) override { return Record("GetVersionInfo"); }
  HRESULT DropLine() override { return Record("DropLine"); }
  // Succeeds without an entry, so tests that compare the whole list do not have to name it.
  HRESULT SetRequestLine(ComText) override { return S_OK; }

 protected:
  // Joins name and method with a dot: an object named "KdrCom" logs DropLine as "KdrCom.DropLine".
  // It is protected so that the derived doubles can log their own extra methods in the same form.
  HRESULT Record(const char* method) {
    calls_.push_back(name_ + "." + method);
    return S_OK;
  }

 private:
  std::string name_;
  // A reference, so several objects can write to one list. The execute tests pass the list the
  // fake links log to, which puts general calls and link calls in one sequence; an unexpected
  // general call then breaks an exact comparison there.
  std::vector<std::string>& calls_;
};

// The two IGeneral interfaces are separate types in separate namespaces, so this double cannot be
// passed where the Fennick one is wanted. The constructor is inherited, and the caller picks the
// name used in the log.
class FakeKdrGeneral : public FakeGeneral<kdrcom::IGeneral> {
 public:
  using FakeGeneral::FakeGeneral;
  HRESULT ConfigureKdrCom() override { return Record("ConfigureKdrCom"); }
  // Gives S_OK with the text untouched and no entry, so the caller goes on with whatever the text
  // held before.
  HRESULT GetReversalAnswerMoment(ComTextRef) override { return S_OK; }
  HRESULT SetRefundedSale(ComText) override { return S_OK; }
};

class FakeFennickGeneral : public FakeGeneral<fennickcom::IGeneral> {
 public:
  using FakeGeneral::FakeGeneral;
  // With the name the execute tests give, this is logged as "FennickCom.ConfigureFZCom".
  HRESULT ConfigureFZCom() override { return Record("ConfigureFZCom"); }
};

}  // namespace quorlen::testing
