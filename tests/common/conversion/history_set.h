#pragma once
// A whole history of earlier versions below a system root, as a conversion
// run finds it: credit files in the last layout carrying most of the lines,
// one file of each older layout that has an upgrade, and the fixed files in
// "TWL" and "FZ" (the loyalty file with its accounts encrypted). Every line
// differs from every other in amount or time, so each becomes one row.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "common/crypto/qv_encrypt.h"
#include "tests/common/conversion/history_fixture.h"

namespace quorlen::testing {

// Writes one file: a path below the system root ("Quorlen/History/TRN_1.dat")
// and its bytes.
using THistoryWriter = std::function<void(const std::string& relative, const std::string& bytes)>;

struct THistorySet {
  int creditLines = 3000;   // 3.1 credit lines, over files of `linesPerFile`
  int linesPerFile = 500;
  int oldLines = 20;        // lines of each older-layout and fixed file
  // The key the loyalty file's accounts are encrypted under.
  std::string loyaltyKey;
};

// A line's values: the amount and the time of day count up with `n`, so no
// two lines of a kind are alike.
inline THistoryValues NumberedValues(int n, THistoryValues values = {}) {
  values.amount = std::to_string(1000 + n);
  values.receipt = "R" + std::to_string(n);
  const int second = n % 36000;
  char time[16];
  std::snprintf(time, sizeof time, "%02d%02d%02d", 8 + second / 3600, second / 60 % 60, second % 60);
  values.time = time;
  return values;
}

// The lines `make` gives for `count` numbers from `first`, as a file.
inline std::string NumberedFile(int first, int count, const std::function<std::string(int)>& make) {
  std::string text;
  for (int n = first; n < first + count; ++n) text += make(n) + "\r\n";
  return text;
}

// The merchant settings whose first merchant's ids the upgrades write.
inline void WriteFirstMerchant(const THistoryWriter& write) {
  write("TWL/DezOri.INI", "[MERCHANT DETAILS]\r\nMERCHANTCOUNT=1\r\nMERCHANTID1=700100200\r\nBANKID1=213500\r\n");
}

// Writes the set; gives the number of lines written, one row each.
inline long WriteHistorySet(const THistorySet& set, const THistoryWriter& write) {
  long lines = 0;
  int n = 0;
  const auto file = [&](const std::string& relative, int count, const std::function<std::string(int)>& make) {
    write(relative, NumberedFile(n, count, make));
    n += count;
    lines += count;
  };
  for (int written = 0, index = 1; written < set.creditLines; ++index) {
    const int count = std::min(set.linesPerFile, set.creditLines - written);
    file("Quorlen/History/TRN_" + std::to_string(index) + ".dat", count,
         [](int i) { return CreditLine(TLayout::V31, NumberedValues(i)); });
    written += count;
  }
  const int old = set.oldLines;
  file("Quorlen/History/TRN_old11.dat", old, [](int i) { return CreditLine(TLayout::V11, NumberedValues(i)); });
  file("Quorlen/History/TRN_old20.dat", old, [](int i) { return CreditLine(TLayout::V20, NumberedValues(i)); });
  file("Quorlen/History/TRN_old30.dat", old, [](int i) { return CreditLine(TLayout::V30, NumberedValues(i)); });
  file("TWL/CC_CHFile.dat", old, [](int i) { return CreditLine(TLayout::V31, NumberedValues(i)); });
  file("Quorlen/History/ADM_old11.dat", old, [](int i) { return AdministrativeLine(TLayout::V11, NumberedValues(i)); });
  file("TWL/ADM_BALFile.dat", old, [](int i) { return AdministrativeLine(TLayout::V20, NumberedValues(i)); });
  const THistoryValues debit{.type = "DB Purchase"};
  file("Quorlen/History/DBT_old20.dat", old,
       [&](int i) { return DebitLine(TLayout::V20, NumberedValues(i, debit)); });
  file("TWL/DC_TRANSFile.dat", old, [&](int i) { return DebitLine(TLayout::V30, NumberedValues(i, debit)); });
  const THistoryValues efsnet{.type = "CreditCardCharge"};
  file("Quorlen/History/EFSNET_old.dat", old,
       [&](int i) { return EfsNetLine(TLayout::Before504, NumberedValues(i, efsnet)); });
  file("TWL/EFSNet_Tran.dat", old, [&](int i) { return EfsNetLine(TLayout::V504, NumberedValues(i, efsnet)); });
  const THistoryValues gift{.type = "SV REDEMPTION", .account = "7777000011112222"};
  file("Quorlen/History/GIF_1.dat", old, [&](int i) { return GiftCardLine(NumberedValues(i, gift)); });
  const TQVEncrypt loyalty(set.loyaltyKey);
  file("FZ/SV_LOY_TRAN.dat", old, [&](int i) {
    THistoryValues values = NumberedValues(i, gift);
    values.account = loyalty.EncryptString(gift.account);
    return GiftCardLine(values);
  });
  return lines;
}

}  // namespace quorlen::testing
