#pragma once
// The 40-column lines of a receipt, built from the record, the store's
// receipt settings and the time of printing. Nothing is printed or shown here.
#include <string>
#include <vector>

#include "platform/clock.h"
#include "terminal/receipts/rcpt_data.h"

namespace quorlen {

class TVSKKDRini;

// What the receipts print of the settings.
struct TReceiptHeading {
  std::string storeName;
  std::string address1;
  std::string address2;
  std::string city;
  std::string state;
  std::string zip;
  std::string policy1;
  std::string policy2;
  std::string policy3;
  std::string checkMid;

  static TReceiptHeading FromSettings(const TVSKKDRini& settings);
};

inline constexpr int kReceiptWidth = 40;

// (40 - length) div 2 blanks in front of a text of at most 40 characters;
// a longer text unchanged.
std::string CenterText(const std::string& text);

// True for the captions of card sales and returns that the cardholder signs
// (compared with case); false for every gift card.
bool SignatureRequired(const std::string& tranType, bool isGift);

// The card receipt (credit, debit or gift) of the record.
std::vector<std::string> CardReceiptLines(const Rcpt_Data& receipt, bool reprint, const TReceiptHeading& heading,
                                          const LocalDateTime& now);

// The electronic-check receipt of a record with a check result kind.
std::vector<std::string> ECheckReceiptLines(const Rcpt_Data& receipt, bool reprint, const TReceiptHeading& heading);

}  // namespace quorlen
