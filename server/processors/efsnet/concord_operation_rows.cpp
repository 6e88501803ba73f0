// The EFSNet store operations as rows: each call's inputs by position and
// what its call and record do besides the common steps.
#include <array>
#include <initializer_list>
#include <utility>

#include "server/processors/efsnet/concord_operation.h"

namespace quorlen {

namespace {

// `count` inputs, empty but where `named` (positions from 1) says otherwise.
std::vector<TIn> Layout(int count, std::initializer_list<std::pair<int, TIn>> named) {
  // Every position starts out Empty, so an entry names just the inputs that carry something and
  // the others still hold their place: STARChek names 2, 3, 4, 6, 7 and 8 of nine, and 1, 5 and 9
  // go out Empty.
  std::vector<TIn> layout(static_cast<std::size_t>(count), TIn::Empty);
  // Positions count from 1 and the vector from 0, so {2, TIn::Reference} lands in layout[1]. The
  // range is not checked: a position must lie between 1 and `count`.
  for (const auto& [position, source] : named) layout[static_cast<std::size_t>(position - 1)] = source;
  return layout;
}

// `clientAddressAt` is both the position of the client address and the length of the list, so the
// address comes last; it must be at least 17, the highest position fixed here.
std::vector<TIn> CardInputs(int clientAddressAt, std::initializer_list<std::pair<int, TIn>> more = {}) {
  std::vector<TIn> layout =
      Layout(clientAddressAt, {{2, TIn::Reference}, {3, TIn::Cashier}, {4, TIn::Amount}, {5, TIn::SalesTax},
                               {7, TIn::Account}, {8, TIn::ExpMonth}, {9, TIn::ExpYear}, {10, TIn::CardCode},
                               {11, TIn::Track1}, {12, TIn::Track2}, {14, TIn::Address}, {17, TIn::Zip},
                               {clientAddressAt, TIn::ClientAddress}});
  // Applied after the shared inputs, so an entry of `more` replaces what stood at its position.
  // The voice authorization has length 30: the address goes to 30 and the voice code to 29, where
  // the charge has its address.
  for (const auto& [position, source] : more) layout[static_cast<std::size_t>(position - 1)] = source;
  return layout;
}

// The gift calls of nine inputs: activation, deactivation and balance increase.
std::vector<TIn> GiftShortInputs() {
  // With no sales tax among these inputs, the account and all that follows sit one position
  // earlier than in GiftSaleInputs, so the two layouts cannot stand in for each other.
  return Layout(9, {{2, TIn::Reference}, {3, TIn::Cashier}, {4, TIn::Amount}, {5, TIn::Account},
                    {6, TIn::GiftHead}, {7, TIn::GiftTail}, {8, TIn::Track1}, {9, TIn::Track2}});
}

// The gift charge and credit, which differ only in their length.
std::vector<TIn> GiftSaleInputs(int clientAddressAt) {
  // Positions 11 up to the one before the address stay Empty: 11 to 26 for the charge, 11 to 18
  // for the credit.
  return Layout(clientAddressAt, {{2, TIn::Reference}, {3, TIn::Cashier}, {4, TIn::Amount}, {5, TIn::SalesTax},
                                  {6, TIn::Account}, {7, TIn::GiftHead}, {8, TIn::GiftTail}, {9, TIn::Track1},
                                  {10, TIn::Track2}, {clientAddressAt, TIn::ClientAddress}});
}

using O = TConcordStore::TOperation;

// The rows must stand in the order TConcordOp declares its values, because ConcordOperation
// indexes by them: TConcordOp::Void is 4 and finds the fifth row. A row out of place would send
// another operation's call, and one too few would still compile, leaving an empty row at the end.
const std::array<O, 16>& Rows() {
  // Built on first use and kept until the program ends, so references to its rows stay valid. A
  // flag that a row leaves out takes its default from TOperation.
  static const std::array<O, 16> rows = {
      O{.Method = "CreditCardCharge", .Kind = rkCreditCard, .Inputs = CardInputs(29)},
      O{.Method = "CreditCardAuthorize", .Kind = rkCreditCard, .Inputs = CardInputs(29)},
      O{.Method = "CreditCardVoiceAuthorize", .Kind = rkCreditCard,
        .Inputs = CardInputs(30, {{29, TIn::VoiceCode}}), .VoiceApproval = true},
      O{.Method = "CreditCardSettle", .Kind = rkCreditCard,
        .Inputs = {TIn::Reference, TIn::Cashier, TIn::Amount, TIn::SalesTax, TIn::OrigTransactionID,
                   TIn::OrigAmount, TIn::ClientAddress},
        .SendsTracks = false},
      O{.Method = "VoidTransaction", .Kind = rkVoid, .Inputs = {TIn::VoidedTransactionID}, .SendsTracks = false,
        .DrawsReference = false, .Reversal = false, .StoredAs = "Void"},
      O{.Method = "CreditCardCredit", .Kind = rkCreditCard,
        .Inputs = Layout(20, {{2, TIn::Reference}, {3, TIn::Cashier}, {4, TIn::Amount}, {5, TIn::SalesTax},
                              {7, TIn::Account}, {8, TIn::ExpMonth}, {9, TIn::ExpYear}, {10, TIn::Track1},
                              {11, TIn::Track2}, {20, TIn::ClientAddress}})},
      // No expiry is sent; the record's card and expiry come from the track.
      O{.Method = "DebitCardCharge", .Kind = rkDebitCard,
        .Inputs = Layout(32, {{2, TIn::Reference}, {3, TIn::Cashier}, {4, TIn::Amount}, {5, TIn::SalesTax},
                              {6, TIn::CashBack}, {8, TIn::Account}, {9, TIn::Track1}, {10, TIn::Track2},
                              {11, TIn::PinBlock}, {12, TIn::KeySerial}, {32, TIn::ClientAddress}}),
        .AccountFromTrack = true},
      O{.Method = "DebitCardCredit", .Kind = rkDebitCard,
        .Inputs = Layout(23, {{2, TIn::Reference}, {3, TIn::Cashier}, {4, TIn::Amount}, {5, TIn::SalesTax},
                              {7, TIn::Account}, {8, TIn::Track1}, {9, TIn::Track2}, {10, TIn::PinBlock},
                              {11, TIn::KeySerial}, {23, TIn::ClientAddress}}),
        .AccountFromTrack = true},
      O{.Method = "GiftCardCharge", .Kind = rkGiftCard, .Inputs = GiftSaleInputs(27)},
      O{.Method = "GiftCardCredit", .Kind = rkGiftCard, .Inputs = GiftSaleInputs(19)},
      // An inquiry moves no value: no reference number and nothing to reverse.
      O{.Method = "GiftCardBalanceInquiry", .Kind = rkGiftCard,
        .Inputs = {TIn::Empty, TIn::Cashier, TIn::Account, TIn::GiftHead, TIn::GiftTail, TIn::Track1, TIn::Track2,
                   TIn::ClientAddress},
        .DrawsReference = false, .Reversal = false, .MovesValue = false},
      O{.Method = "GiftCardActivate", .Kind = rkGiftCard, .Inputs = GiftShortInputs()},
      O{.Method = "GiftCardDeactivate", .Kind = rkGiftCard, .Inputs = GiftShortInputs()},
      O{.Method = "GiftCardBalanceIncrease", .Kind = rkGiftCard, .Inputs = GiftShortInputs()},
      O{.Method = "STARChek", .Kind = rkCheck,
        .Inputs = Layout(9, {{2, TIn::Reference}, {3, TIn::Cashier}, {4, TIn::Amount}, {6, TIn::CheckAccount},
                             {7, TIn::RoutingNumber}, {8, TIn::CheckNumber}}),
        .SendsTracks = false, .StoredAs = "StarCheck"},
      O{.Method = "GetProcessorTotals", .Kind = rkTotals, .Inputs = {TIn::Empty, TIn::Period}, .SendsTracks = false,
        .DrawsReference = false, .Reversal = false, .ApprovedByCall = true, .MovesValue = false},
  };
  return rows;
}

}  // namespace

// The index is not checked, so `op` must be one of the named values.
const TConcordStore::TOperation& ConcordOperation(TConcordOp op) { return Rows()[static_cast<std::size_t>(op)]; }

const std::vector<TIn>& ReversalInputs() {
  // Kept apart from the rows because the reversal has no TConcordOp value; the order here is the
  // order of the call's inputs.
  static const std::vector<TIn> layout = {TIn::Reference, TIn::ReversalAmount};
  return layout;
}

}  // namespace quorlen
