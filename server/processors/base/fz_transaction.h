#pragma once
// The link to the gift-card processor over its modem protocol, through the
// local server FennickCom. Every operation takes the working record and a
// counted copy of the IStoreValue reference (empty when the server object
// could not be created), sends one request with the gift batch and reference
// numbers, writes the answer into the record and catches and traces its own
// failures.
#include <memory>

#include "common/com/com_istorevalue.h"
#include "server/core/qv_tran.h"

namespace quorlen {

using IStoreValueRef = std::shared_ptr<IStoreValue>;

class TFZTransaction {
 public:
  virtual ~TFZTransaction() = default;

  virtual void GiftIssueTransaction(TQVTran& tran, IStoreValueRef storeValue) = 0;
  virtual void GiftActivateTransaction(TQVTran& tran, IStoreValueRef storeValue) = 0;
  virtual void GiftPurchaseTransaction(TQVTran& tran, IStoreValueRef storeValue) = 0;
  virtual void GiftReturnTransaction(TQVTran& tran, IStoreValueRef storeValue) = 0;
  // Finds the earlier item to void among the gift batch's transactions.
  virtual void GiftVoidTransaction(TQVTran& tran, IStoreValueRef storeValue) = 0;
  virtual void GiftQVVoidTransaction(TQVTran& tran, IStoreValueRef storeValue) = 0;
  virtual void GiftAdjustTransaction(TQVTran& tran, IStoreValueRef storeValue) = 0;
  virtual void GiftBalanceTransaction(TQVTran& tran, IStoreValueRef storeValue) = 0;
  virtual void GiftCombineTransaction(TQVTran& tran, IStoreValueRef storeValue) = 0;
  virtual void GiftReplaceTransaction(TQVTran& tran, IStoreValueRef storeValue) = 0;
  virtual void GiftMultiIssueWithValueTransaction(TQVTran& tran, IStoreValueRef storeValue) = 0;
  virtual void GiftBatchCloseoutTransaction(TQVTran& tran, IStoreValueRef storeValue) = 0;
};

}  // namespace quorlen
