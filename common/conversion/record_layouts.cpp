// The columns of the rows imported from old history files, and each kind's
// layout: which field fills which column, in which form.
#include "common/conversion/record_layouts.h"

#include "common/base/qv_constants.h"

namespace quorlen {

namespace {

using F = TValueForm;

// Field positions count from 0, and the two -1 in a constant's rule stand in for First and Second
// so that the text lands in Constant. The text "pre-6.0" has to match the one in kFixTypeSql of
// run_finishing.cpp, which finds imported completions by it; with another text here their TRANTYPE
// would stay 999.
constexpr TColumnRule kCommon[] = {
    {"QVID", F::NextId},
    {"QVVERSION", F::Quoted, -1, -1, "pre-6.0"},
};

// Credit-card and check-verification records, layout "3.1".
constexpr TColumnRule kCredit[] = {
    {"QVPROCESSOR", F::Bare, -1, -1, "1"},
    {"QVRECORDVERSION", F::Bare, -1, -1, RecordVersionText},
    {"TRANTYPE", F::TypeCode, 1},
    {"ACCOUNTENTRY", F::EntryCode, 2},
    {"ACCOUNT", F::Account, 3},
    {"EXPYYMM", F::Text, 4},
    {"DESCRIPTION", F::Text, 5},
    {"ITEMNO", F::Text, 6},
    {"BATCHNO", F::Text, 7},
    {"BATCHAMT", F::Cents, 8},
    {"DATE_TIME", F::DateTime, 9, 10},
    {"RESULTCODE", F::Text, 11},
    {"APPROVALCODE", F::Text, 12},
    {"AMT", F::Cents, 13},
    {"AMT2", F::Cents, 14},
    {"RECEIPTNO", F::Text, 16},
    {"CHECK_CUSTOMERID", F::EncryptedText, 17},
    {"CHECK_STATECODE", F::Text, 18},
    {"CLERK", F::Text, 20},
    {"AUTHCHAR", F::Text, 21},
    {"AUTHTRANSID", F::Text, 22},
    {"AVSRESULT", F::Text, 23},
    {"CVVRESULT", F::Text, 24},
    {"CLERK_RAW", F::Text, 25},
    {"RECEIPTNO_RAW", F::Text, 26},
    {"REGISTER_RAW", F::Text, 27},
    {"POSENTRYMODE", F::Text, 28},
    {"MARKETDATA", F::Text, 29},
    {"MERCHANTTYPE", F::Text, 30},
    {"MERCHANTID", F::Text, 31},
    {"BANKID", F::Text, 32},
    {"ACQUIRERREFDATA", F::Text, 34},
    {"ACCOUNTX", F::Text, 36},
    {"ACCOUNTTYPE", F::CardCode, 37},
    {"DATE_TIME_LOCAL", F::DateTime, 38, 39},
};

// Debit records, layout "3.1": every one was swiped.
constexpr TColumnRule kDebit[] = {
    {"QVPROCESSOR", F::Bare, -1, -1, "1"},
    {"QVRECORDVERSION", F::Bare, -1, -1, "1"},
    {"TRANTYPE", F::TypeCode, 1},
    {"ACCOUNT", F::Account, 2},
    {"ACCOUNTENTRY", F::Quoted, -1, -1, "S"},
    {"EXPYYMM", F::Text, 3},
    {"DESCRIPTION", F::Text, 4},
    {"ITEMNO", F::Text, 5},
    {"BATCHNO", F::Text, 6},
    {"BATCHAMT", F::Cents, 7},
    {"DATE_TIME", F::DateTime, 8, 9},
    {"RESULTCODE", F::Text, 10},
    {"AMT", F::Cents, 11},
    {"DEBIT_ACCOUNTTYPE", F::Text, 12},
    {"DEBIT_REFERENCENO", F::Text, 13},
    {"DEBIT_TRACENO", F::Text, 14},
    {"CLERK", F::Text, 16},
    {"CLERK_RAW", F::Text, 17},
    {"RECEIPTNO_RAW", F::Text, 18},
    {"REGISTER_RAW", F::Text, 19},
    {"MERCHANTID", F::Text, 20},
    {"BANKID", F::Text, 21},
    {"ACCOUNTX", F::Text, 22},
    {"ACCOUNTTYPE", F::CardCode, 23},
    {"DATE_TIME_LOCAL", F::DateTime, 24, 25},
};

// Batch balancing, totals review and host clearing.
constexpr TColumnRule kAdministrative[] = {
    {"QVPROCESSOR", F::Bare, -1, -1, "1"},
    {"QVRECORDVERSION", F::Bare, -1, -1, "1"},
    {"TRANTYPE", F::TypeCode, 0},
    {"RESULTCODE", F::Text, 1},
    {"DATE_TIME", F::DateTime, 2, 3},
    {"DATE_TIME_LOCAL", F::LocalDateTime, 2, 3},
    {"DESCRIPTION", F::Text, 4},
    {"BATCHNO", F::Text, 5},
    {"SETTLE_BATCHCNT", F::Count, 6},
    {"BATCHAMT", F::Cents, 7},
    {"SETTLE_CCPURCHASECNT", F::Count, 8},
    {"SETTLE_CCPURCHASEAMT", F::Cents, 9},
    {"SETTLE_CCRETURNCNT", F::Count, 10},
    {"SETTLE_CCRETURNAMT", F::Cents, 11},
    {"SETTLE_DBPURCHASECNT", F::Count, 12},
    {"SETTLE_DBPURCHASEAMT", F::Cents, 13},
    {"SETTLE_DBRETURNCNT", F::Count, 14},
    {"SETTLE_DBRETURNAMT", F::Cents, 15},
    {"CLERK", F::Text, 19},
    {"CLERK_RAW", F::Text, 20},
    {"RECEIPTNO_RAW", F::Text, 21},
    {"REGISTER_RAW", F::Text, 22},
};

// EFSNet transactions, layout "5.04".
constexpr TColumnRule kEfsNet[] = {
    {"QVPROCESSOR", F::Bare, -1, -1, "2"},
    {"QVRECORDVERSION", F::Bare, -1, -1, "1"},
    {"DATE_TIME_LOCAL", F::DateTime, 0, 1},
    {"TRANTYPE", F::TypeCode, 2},
    {"ACCOUNT", F::LineAccount, 3},
    {"ACCOUNTX", F::LineAccountX, 3},
    {"ACCOUNTTYPE", F::LineCardCode, 3},
    {"AMT", F::Cents, 4},
    {"SALESTAXAMT", F::Cents, 5},
    {"CASHBACKAMT", F::Cents, 6},
    {"EXPYYMM", F::TwoFields, 8, 7},  // year, then month
    {"TERMINALID", F::Text, 9},
    {"RECEIPTNO", F::Text, 10},
    {"CLERK", F::Text, 11},
    {"CURRENCY", F::Text, 12},
    {"CLIENTIPADDRESS", F::Text, 13},
    {"ORIGHOSTTRANSID", F::Text, 14},
    {"ORIGAMT", F::Cents, 15},
    {"CHECK_ROUTINGDATA", F::EncryptedText, 16},
    {"CHECK_CHECKNO", F::EncryptedText, 17},
    {"CHECK_MICR", F::EncryptedText, 18},
    {"RECEIPTNO_RAW", F::Text, 19},
    {"CLERK_RAW", F::Text, 20},
    {"REGISTER_RAW", F::Text, 21},
    {"RESULTCODE", F::Text, 24},
    {"DESCRIPTION", F::Text, 25},
    {"DATE_TIME", F::DateTime, 28, 29},
    {"AVSRESULT", F::Text, 31},
    {"CVVRESULT", F::Text, 32},
    {"HOSTTRANSID", F::Text, 33},
    {"GIFT_BALANCEAMT", F::Cents, 34},
    {"ACCOUNTENTRY", F::EntryCode, 36},
};

// Gift-card transactions; one layout, dates in Eastern time.
constexpr TColumnRule kGiftCard[] = {
    {"QVPROCESSOR", F::Bare, -1, -1, "3"},
    {"QVRECORDVERSION", F::Bare, -1, -1, "1"},
    {"TRANTYPE", F::TypeCode, 1},
    {"ACCOUNTENTRY", F::EntryCode, 2},
    {"RESULTCODE", F::Text, 3},
    {"BATCHNO", F::Text, 4},
    {"ITEMNO", F::Text, 5},
    {"HOSTTRANSID", F::Text, 6},
    {"ACCOUNT", F::LineAccount, 8},
    {"ACCOUNTX", F::LineAccountX, 8},
    {"ACCOUNTTYPE", F::Quoted, -1, -1, "GFT"},
    {"AMT", F::Cents, 10},
    {"GIFT_PREVBALANCEAMT", F::Cents, 11},
    {"GIFT_BALANCEAMT", F::Cents, 12},
    {"DATE_TIME", F::DateTime, 13, 14},
    {"DATE_TIME_LOCAL", F::LocalDateTime, 13, 14},
    {"REGISTER", F::Text, 15},
    {"CLERK", F::Text, 16},
    {"CLERK_RAW", F::Text, 17},
    {"RECEIPTNO_RAW", F::Text, 18},
    {"REGISTER_RAW", F::Text, 19},
};

}  // namespace

// The order here is the statement's and differs from the order of the rules, so a rule belongs to
// its column by name and not by place: DATE_TIME_LOCAL closes kCredit but is the 26th column. A
// new column needs kRecordColumnCount raised with it. Too many names do not compile, but too few
// do, and leave null pointers at the end. AUTHORIZATIONNO, CHECK_ACCOUNTNO, REVERSALNO and
// TRANSTATUS, like QVTRANSTATUS, are named by no rule and so are NULL for every kind.
const std::array<const char*, kRecordColumnCount> kRecordColumns = {
    "QVID",           "QVPROCESSOR",       "QVVERSION",         "QVRECORDVERSION",      "QVTRANSTATUS",
    "TRANTYPE",       "ACCOUNT",           "ACCOUNTX",          "ACCOUNTTYPE",          "ACCOUNTENTRY",
    "EXPYYMM",        "AMT",               "AMT2",              "BATCHAMT",             "CASHBACKAMT",
    "ORIGAMT",        "SALESTAXAMT",       "MERCHANTID",        "BANKID",               "HOSTTRANSID",
    "ORIGHOSTTRANSID", "ITEMNO",           "BATCHNO",           "MERCHANTTYPE",         "DATE_TIME",
    "DATE_TIME_LOCAL", "ACQUIRERREFDATA",  "APPROVALCODE",      "AUTHCHAR",             "AUTHORIZATIONNO",
    "AUTHTRANSID",    "AVSRESULT",         "CHECK_ACCOUNTNO",   "CHECK_CUSTOMERID",     "CHECK_MICR",
    "CHECK_CHECKNO",  "CHECK_ROUTINGDATA", "CHECK_STATECODE",   "CLERK",                "CLERK_RAW",
    "CLIENTIPADDRESS", "CURRENCY",         "CVVRESULT",         "DEBIT_ACCOUNTTYPE",    "DEBIT_REFERENCENO",
    "DEBIT_TRACENO",  "DESCRIPTION",       "GIFT_BALANCEAMT",   "GIFT_PREVBALANCEAMT",  "MARKETDATA",
    "POSENTRYMODE",   "RECEIPTNO",         "RECEIPTNO_RAW",     "REGISTER",             "REGISTER_RAW",
    "RESULTCODE",     "REVERSALNO",        "TERMINALID",        "TRANSTATUS",           "SETTLE_BATCHCNT",
    "SETTLE_CCPURCHASECNT", "SETTLE_CCPURCHASEAMT", "SETTLE_CCRETURNCNT", "SETTLE_CCRETURNAMT",
    "SETTLE_DBPURCHASECNT", "SETTLE_DBPURCHASEAMT", "SETTLE_DBRETURNCNT", "SETTLE_DBRETURNAMT",
};

// The span takes its length from kCommon, so a rule added there needs no count changed here. It
// only points at the array, which has static storage and therefore outlives every use of the span.
const std::span<const TColumnRule> kCommonRules = kCommon;

// None fits because the card columns come from fields of their own: the scrambled number from 3,
// the mask from 36 and the card name from 37. The record version is RecordVersionText here, while
// the other kinds write a literal "1". Fields 0, 15, 19, 33 and 35 fill no column.
const TRecordLayout kCreditLayout = {"GetTWLTranTo60DBSQL", TAccountReading::None, kCredit};
// Debit positions are not the credit ones. Without an entry field the account moves from 3 to 2
// and the fields up to the result code sit one lower, and without an approval code the amount is
// at 11 instead of 13. A change to one of the two tables therefore cannot be copied to the other
// by number.
const TRecordLayout kDebitLayout = {"GetTWLDebitTo60DBSQL", TAccountReading::None, kDebit};
// These records hold no card, so the account columns stay NULL. Fields 2 and 3 are read twice,
// once as they stand for DATE_TIME and once turned from Eastern to local time: 15:00 becomes 12:00
// on a system in Pacific time. The local value matters beyond display, since RenumberTable orders
// the rows by DATE_TIME_LOCAL.
const TRecordLayout kAdministrativeLayout = {"GetTWLAdminTo60DBSQL", TAccountReading::None, kAdministrative};
// Field 3 alone gives the encrypted number, the mask and the card code, so the reading must be
// EfsNet for the three LineAccount forms to find the number. The expiry swaps its fields: month
// "12" in field 7 and year "25" in field 8 give '2512'. Processor 2 also keeps these rows out of
// the type fix, which takes processor 1 only.
const TRecordLayout kEfsNetLayout = {"GetConcordTranTo60DBSQL", TAccountReading::EfsNet, kEfsNet};
// Field 8 gives both the encrypted number and the mask through the Gift reading, while the account
// type is the constant "GFT" and needs no card code. The line has one date and time, in Eastern
// time, so the local column is worked out from the same fields 13 and 14.
const TRecordLayout kGiftCardLayout = {"GetFennickGiftTo60DBSQL", TAccountReading::Gift, kGiftCard};

}  // namespace quorlen
