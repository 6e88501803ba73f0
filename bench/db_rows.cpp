/*
 * Builds card-sale rows from the arguments alone, with no state kept between calls, so a repeated
 * call gives equal rows; only the account, amount and numbering fields vary.
 */
#include "bench/db_rows.h"

#include <fmt/format.h>

#include <random>

#include "common/base/text_helpers.h"

namespace quorlen::bench {

std::string WriterClerk(int writer) { return "W" + std::to_string(writer); }

std::vector<TQVTransactionValues> WriterRows(uint64_t seed, int writer, int count) {
  // Seed 1, writer 2 starts from 1002; writer numbers of 1000 and up would run into the next
  // seed's range.
  std::mt19937_64 random(seed * 1000 + static_cast<uint64_t>(writer));
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> cents(100, 99999);
  std::vector<TQVTransactionValues> rows;
  for (int i = 0; i < count; ++i) {
    TQVTransactionValues row;
    std::string account = "4";
    while (account.size() < 16) account += static_cast<char>('0' + digit(random));
    // A card sale as the EFSNet link stores one.
    row.QVPROCESSOR = "2";
    row.TRANTYPE = "1";
    row.ACCOUNTENTRY = "K";
    row.ACCOUNT = account;
    row.ACCOUNTX = MaskAccount(account);
    row.ACCOUNTTYPE = "VIS";
    row.EXPYYMM = "3012";
    row.DESCRIPTION = "APPROVED";
    row.BATCHNO = "1";
    row.DATE_TIME = "2026-01-02 03:04:05";
    row.RESULTCODE = "0";
    row.APPROVALCODE = fmt::format("A{:05}", i);
    // Drawn after the account's 15 digits: changing the order or number of draws changes the data
    // of the rows that follow.
    row.AMT = std::to_string(cents(random));
    row.RECEIPTNO = std::to_string(i);
    row.CLERK = WriterClerk(writer);
    row.MERCHANTID = "000000000001";
    row.BANKID = "213500";
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace quorlen::bench
