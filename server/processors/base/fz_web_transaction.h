/*
 * Declares the calls by which gift-card requests go out over HTTPS, as an abstract class with no
 * state. A caller hands over the request's fields one by one as strings, and since no method
 * returns a value, the outcome can be read only from the TQVTran passed last. The modem interface
 * TFZTransaction is instead given just the record and a server reference.
 */
#pragma once
// The link to the gift-card processor over its HTTPS query interface. Each
// operation sends one query, which carries the configured session id (there
// is no log-in or log-out), writes the answer into the record given last, and
// catches and traces its own failures. The entry kind "M" marks an account
// typed by hand.
#include <string>

#include "server/core/qv_tran.h"

namespace quorlen {

// The fields are all plain string references, so the compiler accepts swapped arguments: check the
// order at each call, as it differs between methods. An argument may also refer to a field of the
// same record, so an implementation must finish reading it before it overwrites that field.
class TFZWebTransaction {
 public:
  // Virtual, so that deleting an implementation through a pointer to this class runs its own
  // destructor.
  virtual ~TFZWebTransaction() = default;

  virtual void GiftIssue(const std::string& account, const std::string& amount,
                         const std::string& cardCode, const std::string& clerk,
                         const std::string& receipt, const std::string& registerNo,
                         const std::string& entryKind, TQVTran& tran) = 0;
  // Takes no card code, so the clerk comes third here, where GiftIssue has the card code.
  virtual void GiftActivate(const std::string& account, const std::string& amount,
                            const std::string& clerk, const std::string& receipt,
                            const std::string& registerNo, const std::string& entryKind,
                            TQVTran& tran) = 0;
  // The two free texts stand between the receipt and the register number.
  virtual void GiftRedemption(const std::string& account, const std::string& amount,
                              const std::string& cardCode, const std::string& clerk,
                              const std::string& receipt, const std::string& text1,
                              const std::string& text2, const std::string& registerNo,
                              const std::string& entryKind, TQVTran& tran) = 0;
  virtual void GiftReturn(const std::string& account, const std::string& amount,
                          const std::string& cardCode, const std::string& clerk,
                          const std::string& receipt, const std::string& registerNo,
                          const std::string& entryKind, TQVTran& tran) = 0;
  virtual void GiftAdjustment(const std::string& account, const std::string& amount,
                              const std::string& cardCode, const std::string& clerk,
                              const std::string& receipt, const std::string& registerNo,
                              const std::string& entryKind, TQVTran& tran) = 0;
  // The earlier receipt comes before this request's own, and the clerk follows both, unlike in
  // GiftVoid.
  virtual void GiftVoidWithLookup(const std::string& account, const std::string& amount,
                                  const std::string& originalReceipt, const std::string& receipt,
                                  const std::string& clerk, const std::string& registerNo,
                                  const std::string& entryKind, TQVTran& tran) = 0;
  // Names the item to void directly; an amount passed in its place would still compile.
  virtual void GiftVoid(const std::string& account, const std::string& itemNo,
                        const std::string& cardCode, const std::string& clerk,
                        const std::string& receipt, const std::string& registerNo,
                        const std::string& entryKind, TQVTran& tran) = 0;
  virtual void GiftInquiry(const std::string& account, const std::string& count,
                           const std::string& cardCode, const std::string& clerk,
                           const std::string& registerNo, const std::string& entryKind,
                           TQVTran& tran) = 0;
  // GiftReplace has the same parameter list, so calling one for the other goes unnoticed by the
  // compiler.
  virtual void GiftCombine(const std::string& account, const std::string& count,
                           const std::string& account2, const std::string& cardCode,
                           const std::string& clerk, const std::string& receipt,
                           const std::string& registerNo, const std::string& entryKind,
                           TQVTran& tran) = 0;
  virtual void GiftReplace(const std::string& account, const std::string& count,
                           const std::string& account2, const std::string& cardCode,
                           const std::string& clerk, const std::string& receipt,
                           const std::string& registerNo, const std::string& entryKind,
                           TQVTran& tran) = 0;
  // Range, counts and value are passed as text too, and the receipt precedes the clerk, as in
  // GiftVoidWithLookup.
  virtual void GiftQVMultiIssue(const std::string& account, const std::string& range,
                                const std::string& groupCount, const std::string& accountCount,
                                const std::string& value, const std::string& receipt,
                                const std::string& clerk, const std::string& registerNo,
                                const std::string& entryKind, TQVTran& tran) = 0;
};

}  // namespace quorlen
