/*
 * Builds and upgrades the transaction database's schema from constant arrays that give its
 * columns, fixed look-up rows, views and indexes. Columns and transaction kinds carry the schema
 * version that brought them: CreateStatements takes those of version 1 and the upgrade steps add
 * the rest, so a new database starts at version 1 and walks the same steps as an old one.
 * CheckFormat probes the tables and the version; Upgrade picks its steps by the version stored in
 * QVSETUP, read anew before each. Creation and every upgrade step run through UpgradeStep as one
 * write transaction.
 */
#include "common/store/qv_schema.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/store/qv_database.h"

namespace quorlen {

namespace {

// The third value is the schema version that adds the column: 1 goes into the create statement, 3
// and 4 are added by alter table in their upgrade steps. A number that no step looks for, such as
// 2, would leave the column out of the table. SQLite refuses to add a primary key, or a not null
// column without a default, to an existing table, so later columns must avoid both. It does not
// enforce the length in varchar(n).
constexpr std::array<TQVColumnDef, 76> kTransactionColumns = {{
    {"QVID", "integer primary key", 1},
    {"QVPROCESSOR", "integer", 1},
    {"QVVERSION", "varchar(10)", 1},
    {"QVRECORDVERSION", "varchar(10)", 1},
    {"QVTRANSTATUS", "integer", 1},
    {"TRANTYPE", "integer not null default 999", 1},
    {"ACCOUNT", "varchar(50)", 1},
    {"ACCOUNTX", "varchar(20)", 1},
    {"ACCOUNTTYPE", "varchar(3)", 1},
    {"ACCOUNTENTRY", "varchar(1)", 1},
    {"EXPYYMM", "varchar(4)", 1},
    {"AMT", "integer", 1},
    {"AMT2", "integer", 1},
    {"BATCHAMT", "integer", 1},
    {"CASHBACKAMT", "integer", 1},
    {"ORIGAMT", "integer", 1},
    {"SALESTAXAMT", "integer", 1},
    {"MERCHANTID", "varchar(20)", 1},
    {"BANKID", "varchar(20)", 1},
    {"HOSTTRANSID", "varchar(20)", 1},
    {"ORIGHOSTTRANSID", "varchar(20)", 1},
    {"ITEMNO", "varchar(10)", 1},
    {"BATCHNO", "varchar(10)", 1},
    {"MERCHANTTYPE", "varchar(1)", 1},
    {"DATE_TIME", "varchar(20)", 1},
    {"DATE_TIME_LOCAL", "varchar(20) not null default CURRENT_TIMESTAMP", 1},
    {"ACQUIRERREFDATA", "varchar(20)", 1},
    {"APPROVALCODE", "varchar(20)", 1},
    {"AUTHCHAR", "varchar(1)", 1},
    {"AUTHORIZATIONNO", "varchar(20)", 1},
    {"AUTHTRANSID", "varchar(20)", 1},
    {"AVSRESULT", "varchar(1)", 1},
    {"CHECK_ACCOUNTNO", "varchar(12)", 1},
    {"CHECK_CUSTOMERID", "varchar(50)", 1},
    {"CHECK_MICR", "varchar(30)", 1},
    {"CHECK_CHECKNO", "varchar(6)", 1},
    {"CHECK_ROUTINGDATA", "varchar(10)", 1},
    {"CHECK_STATECODE", "varchar(10)", 1},
    {"CLERK", "varchar(20)", 1},
    {"CLERK_RAW", "varchar(20)", 1},
    {"CLIENTIPADDRESS", "varchar(15)", 1},
    {"CURRENCY", "varchar(10)", 1},
    {"CVVRESULT", "varchar(1)", 1},
    {"DEBIT_ACCOUNTTYPE", "varchar(20)", 1},
    {"DEBIT_REFERENCENO", "varchar(20)", 1},
    {"DEBIT_TRACENO", "varchar(20)", 1},
    {"DESCRIPTION", "varchar(100)", 1},
    {"GIFT_BALANCEAMT", "integer", 1},
    {"GIFT_PREVBALANCEAMT", "integer", 1},
    {"MARKETDATA", "varchar(100)", 1},
    {"POSENTRYMODE", "varchar(100)", 1},
    {"RECEIPTNO", "varchar(20)", 1},
    {"RECEIPTNO_RAW", "varchar(20)", 1},
    {"REGISTER", "varchar(20)", 1},
    {"REGISTER_RAW", "varchar(20)", 1},
    {"RESULTCODE", "varchar(20)", 1},
    {"REVERSALNO", "varchar(20)", 1},
    {"ROUTINGNO", "varchar(6)", 1},
    {"TERMINALID", "varchar(20)", 1},
    {"TRANSTATUS", "varchar(10)", 1},
    {"SETTLE_BATCHCNT", "integer", 1},
    {"SETTLE_CCPURCHASECNT", "integer", 1},
    {"SETTLE_CCPURCHASEAMT", "integer", 1},
    {"SETTLE_CCRETURNCNT", "integer", 1},
    {"SETTLE_CCRETURNAMT", "integer", 1},
    {"SETTLE_DBPURCHASECNT", "integer", 1},
    {"SETTLE_DBPURCHASEAMT", "integer", 1},
    {"SETTLE_DBRETURNCNT", "integer", 1},
    {"SETTLE_DBRETURNAMT", "integer", 1},
    {"DEPOSIT_CHAUTHCNT", "integer", 3},
    {"DEPOSIT_CHAUTHAMT", "integer", 3},
    {"DEPOSIT_CHVOIDCNT", "integer", 3},
    {"DEPOSIT_CHVOIDAMT", "integer", 3},
    {"RECURRING", "varchar(1)", 4},
    {"PURCHASECARD", "varchar(1)", 4},
    {"CONTACTLESS", "varchar(1)", 4},
}};

// Kinds of version 2 (12 and 13) and 3 (204 to 206) are inserted by those upgrade steps, the
// others when the table is created. Row 999 must stay: the views put 999 in place of a NULL
// TRANTYPE, and without its row such a transaction would drop out of the join.
constexpr std::array<TQVTranTypeRow, 55> kTranTypes = {{
    {1, "CC Purchase", "CC Pur", 1},
    {2, "CC Purchase Override", "CC PurOv", 1},
    {3, "CC Force", "Force", 1},
    {4, "CC Return", "Return", 1},
    {5, "CC Return Override", "ReturnOv", 1},
    {6, "CC Void", "Void", 1},
    {7, "CC Pre-Auth", "PreAuth", 1},
    {8, "CC Partial Reversal", "Reversal", 1},
    {9, "CC Adjustment", "Ajust", 1},
    {10, "CC Settle", "Settle", 1},
    {11, "CC Force Override", "ForceOv", 1},
    {12, "CC Pre-Auth Completion", "PrAuthComp", 2},
    {13, "CC Pre-Auth Completion Override", "PrAuCmpOvr", 2},
    {100, "DB Purchase", "DB Pur", 1},
    {101, "DB Return", "DB Ret", 1},
    {102, "DB Purchase Override", "DB PurOv", 1},
    {103, "DB Return Override", "DB RetOv", 1},
    {104, "DB Purchase PINless", "DB PurPL", 1},
    {200, "TWL Check Verification", "CheckVer", 1},
    {201, "StarChek", "StarChek", 1},
    {202, "SafeChek Verify", "SafeChVe", 1},
    {203, "SafeCheck Transfer", "SaveChTr", 1},
    {204, "eCheck Verify", "eChVerify", 3},
    {205, "eCheck Override", "eChOverrid", 3},
    {206, "eCheck Void", "eChVoid", 3},
    {300, "TWL Totals Review", "Tot Rev", 1},
    {301, "TWL Force Balance", "For Bal", 1},
    {302, "TWL Balance", "Balance", 1},
    {303, "TWL ClearHost", "Clr Host", 1},
    {304, "EFS TimeOutReversal", "Reversal", 1},
    {305, "EFS GetProcessorTotals", "ProcTot", 1},
    {306, "EFS RequestPassThrough", "PassThru", 1},
    {400, "Gift Issue", "GFIssue", 1},
    {401, "Gift Activate", "GFActiv", 1},
    {402, "Gift Redeem", "GFRedeem", 1},
    {403, "Gift Void", "GFVoid", 1},
    {404, "Gift Adjustment", "GFAdj", 1},
    {405, "Gift Return", "GFRet", 1},
    {406, "Gift Balance Inquiry", "GFBal", 1},
    {407, "Gift Multi Issue", "GFMIssue", 1},
    {408, "Gift Multi Issue Value", "GFMIssuV", 1},
    {409, "Gift Combine", "GFComb", 1},
    {410, "Gift Replace", "GFRepl", 1},
    {411, "Gift Batch Closeout", "GFBatClo", 1},
    {412, "Gift Tip Redemption", "GFTipRed", 1},
    {413, "Gift Cancel", "GFCancel", 1},
    {414, "Gift Reactivate", "GFReact", 1},
    {415, "Gift Deactivate", "GFDeact", 1},
    {416, "Gift Balance Increase", "GFBalInc", 1},
    {500, "Food Stamp Charge", "FSCharge", 1},
    {501, "Food Stamp Credit", "FSCredit", 1},
    {502, "Food Stamp Voucher", "FSVouch", 1},
    {503, "Cash Benefit Charge", "FSBnfChg", 1},
    {504, "Benefits Balance Inquiry", "FSBnfInq", 1},
    {999, "N/A", "NA", 1},
}};

// The ids 1 to 3 are the ones kViews filters by. No upgrade step writes to this table, so a row
// added here reaches only databases created afterwards.
constexpr std::array<TQVProcessorRow, 4> kProcessors = {{
    {1, "Tarnwell, Inc.", "TWL"},
    {2, "Concord EFSNet", "EFS"},
    {3, "Fennick", "FZ"},
    {999, "Not Available", "N/A"},
}};

// Code "999" stands in for a NULL ACCOUNTTYPE in the views' join, so its row is needed for such
// transactions to show. As with the processors, new rows reach new databases only.
constexpr std::array<TQVCodeNameRow, 10> kAccountTypes = {{
    {"VIS", "VISA"},
    {"MAS", "MasterCard"},
    {"DIN", "Diners"},
    {"DIS", "Discover"},
    {"JCB", "JCB"},
    {"DBT", "Debit"},
    {"PUR", "Purchase Card"},
    {"GFT", "Gift"},
    {"AMX", "American Express"},
    {"999", "N/A"},
}};

// The column is a single character, so the fallback code here is "9" and not "999"; the views'
// ifnull on ACCOUNTENTRY relies on it.
constexpr std::array<TQVCodeNameRow, 3> kAccountEntries = {{
    {"K", "Keyed"},
    {"S", "Swiped"},
    {"9", "N/A"},
}};

// The tables CheckFormat demands. Views and indexes are not probed, so the lack of one does not
// start an upgrade.
constexpr std::array<const char*, 7> kTables = {
    "QVSETUP", "QVTRANID", "QVPROCESSOR", "QVTRANTYPE", "QVACCOUNTTYPE", "QVACCOUNTENTRY", "QVTRANSACTION",
};

// One view per processor for outside readers of the database. A view column
// is either a column of the transaction row (a.) or the name of a look-up row.
struct TViewColumn {
  // The column name outside readers see; it may differ from the source, as CLERK does, which shows
  // CLERK_RAW.
  const char* Name;
  // Pasted into the select as it stands, so its prefix must be an alias of the from clause in
  // CreateStatements: a for the transaction, b processor, c transaction kind, d account entry, e
  // account type.
  const char* Source;
};

// Becomes one "create view" statement when the schema is created. No upgrade step makes the views
// again, so a change to one does not reach existing databases.
struct TViewDef {
  const char* Name;
  int Processor;
  // Refers to one of the constant arrays below and copies nothing; an array used here must live as
  // long as the program.
  std::span<const TViewColumn> Columns;
};

constexpr TViewColumn kTwlView[] = {
    {"QVID", "a.QVID"},
    {"QVPROCESSOR", "b.NAME"},
    {"QVVERSION", "a.QVVERSION"},
    {"TRANTYPE", "c.NAME"},
    {"RESULTCODE", "a.RESULTCODE"},
    {"DESCRIPTION", "a.DESCRIPTION"},
    {"ITEMNO", "a.ITEMNO"},
    {"BATCHNO", "a.BATCHNO"},
    {"ACCOUNTX", "a.ACCOUNTX"},
    {"ACCOUNTTYPE", "e.NAME"},
    {"ACCOUNTENTRY", "d.NAME"},
    {"EXPYYMM", "a.EXPYYMM"},
    {"AMT", "a.AMT"},
    {"BATCHAMT", "a.BATCHAMT"},
    {"MERCHANTID", "a.MERCHANTID"},
    {"BANKID", "a.BANKID"},
    {"DATE_TIME_LOCAL", "a.DATE_TIME_LOCAL"},
    {"APPROVALCODE", "a.APPROVALCODE"},
    {"AVSRESULT", "a.AVSRESULT"},
    {"CVVRESULT", "a.CVVRESULT"},
    {"CLERK", "a.CLERK_RAW"},
    {"REGISTER", "a.REGISTER_RAW"},
    {"RECEIPT", "a.RECEIPTNO_RAW"},
};

constexpr TViewColumn kFzView[] = {
    {"QVID", "a.QVID"},
    {"QVPROCESSOR", "b.NAME"},
    {"QVVERSION", "a.QVVERSION"},
    {"TRANTYPE", "c.NAME"},
    {"RESULTCODE", "a.RESULTCODE"},
    {"ITEMNO", "a.ITEMNO"},
    {"BATCHNO", "a.BATCHNO"},
    {"ACCOUNTX", "a.ACCOUNTX"},
    {"ACCOUNTTYPE", "e.NAME"},
    {"ACCOUNTENTRY", "d.NAME"},
    {"AMT", "a.AMT"},
    {"GIFT_BALANCEAMT", "a.GIFT_BALANCEAMT"},
    {"GIFT_PREVBALANCEAMT", "a.GIFT_PREVBALANCEAMT"},
    {"MERCHANTID", "a.MERCHANTID"},
    {"BANKID", "a.BANKID"},
    {"DATE_TIME_LOCAL", "a.DATE_TIME_LOCAL"},
    {"HOSTTRANSID", "a.HOSTTRANSID"},
    {"CLERK", "a.CLERK_RAW"},
    {"REGISTER", "a.REGISTER_RAW"},
    {"RECEIPT", "a.RECEIPTNO_RAW"},
};

constexpr TViewColumn kEfsView[] = {
    {"QVID", "a.QVID"},
    {"QVPROCESSOR", "b.NAME"},
    {"QVVERSION", "a.QVVERSION"},
    {"TRANTYPE", "c.NAME"},
    {"RESULTCODE", "a.RESULTCODE"},
    {"DESCRIPTION", "a.DESCRIPTION"},
    {"HOSTTRANSID", "a.HOSTTRANSID"},
    {"ORIGHOSTTRANSID", "a.ORIGHOSTTRANSID"},
    {"ACCOUNTX", "a.ACCOUNTX"},
    {"ACCOUNTTYPE", "e.NAME"},
    {"ACCOUNTENTRY", "d.NAME"},
    {"AMT", "a.AMT"},
    {"CASHBACKAMT", "a.CASHBACKAMT"},
    {"SALESTAXAMT", "a.SALESTAXAMT"},
    {"GIFT_BALANCEAMT", "a.GIFT_BALANCEAMT"},
    {"MERCHANTID", "a.MERCHANTID"},
    {"BANKID", "a.BANKID"},
    {"TERMINALID", "a.TERMINALID"},
    {"DATE_TIME_LOCAL", "a.DATE_TIME_LOCAL"},
    {"AVSRESULT", "a.AVSRESULT"},
    {"CVVRESULT", "a.CVVRESULT"},
    {"CLERK", "a.CLERK_RAW"},
    {"REGISTER", "a.REGISTER_RAW"},
    {"RECEIPT", "a.RECEIPTNO_RAW"},
};

constexpr TViewDef kViews[] = {
    {"TWLTRANSACTIONS", 1, kTwlView},
    {"FZTRANSACTIONS", 3, kFzView},
    {"EFSNETTRANSACTIONS", 2, kEfsView},
};

struct TIndexDef {
  const char* Name;
  bool Unique;
  const char* Columns;
};

// The unique index refuses a second row that equals a stored one in all six columns. SQLite treats
// NULLs as different from each other there, so two rows with a NULL HOSTTRANSID are both accepted
// even when the other five agree.
constexpr TIndexDef kIndexes[] = {
    {"QVTRANSACTION_DATE_TIME_LOCAL", false, "DATE_TIME_LOCAL"},
    {"QVTRANSACTION_PROCESSOR", false, "QVPROCESSOR, MERCHANTID, BANKID"},
    {"QVTRANSACTION_UNIQUE", true, "TRANTYPE, ACCOUNTX, AMT, DATE_TIME_LOCAL, HOSTTRANSID, APPROVALCODE"},
};

// A text of statements and the values of its parameters, in order.
struct TStatement {
  // May hold several statements, each then closed by a semicolon.
  std::string Sql;
  // Runs on across all statements of the text: with three inserts of two values the list holds
  // six, and values 3 and 4 belong to the second insert. Exec raises when the total does not match
  // the "?" in the text.
  TQVParams Params;
};

// Appends one insert of a fixed row to `statement`.
void AddInsert(TStatement& statement, const char* head, std::initializer_list<TQVParam> values) {
  // The head names the table and its columns; three values add "values (?,?,?);" to it. The number
  // of values must equal the number of columns named, or SQLite rejects the insert.
  statement.Sql += std::string(head) + " values (" + ParamList(values.size()) + ");\n";
  statement.Params.insert(statement.Params.end(), values.begin(), values.end());
}

// Gives each later kind a text of its own, so that a code already in the table fails its own
// insert and not those of the other kinds.
TStatement InsertTranType(const TQVTranTypeRow& row) {
  TStatement statement;
  AddInsert(statement, "insert into QVTRANTYPE (TRANTYPE, NAME, SHORTNAME)", {row.Code, row.Name, row.ShortName});
  return statement;
}

// Name and type are joined into the text because SQL takes no bound parameter for them; they come
// from the constant array, not from outside.
std::string AddColumnSql(const TQVColumnDef& column) {
  return std::string("alter table QVTRANSACTION add column ") + column.Name + " " + column.Type;
}

// A table and its fixed rows are one text: when the table already exists its
// creation fails and SQLite runs none of the inserts after it, so creating the
// schema over an existing one adds nothing.
std::vector<TStatement> CreateStatements() {
  // The order matters: indexes need QVTRANSACTION to exist, so they come after it, and each
  // look-up table comes before its rows.
  std::vector<TStatement> statements;
  // Version 1 even in a new database, since what follows holds only the version 1 columns and
  // kinds; Upgrade then finds 1 and runs the later steps.
  statements.push_back({
      "create table QVSETUP (DBVERSION integer);\n"
      "insert into QVSETUP (DBVERSION) values (1);", {}});
  // The counter holds the next id to hand out, so it starts at 0 for an empty transaction table.
  statements.push_back({
      "create table QVTRANID (NEXTQVID integer);\n"
      "insert into QVTRANID (NEXTQVID) values (0);", {}});

  TStatement table{"create table QVPROCESSOR (QVPROCESSOR integer primary key, NAME varchar(50), SHORTNAME varchar(10));\n", {}};
  for (const auto& row : kProcessors) {
    AddInsert(table, "insert into QVPROCESSOR (QVPROCESSOR, NAME, SHORTNAME)", {row.Id, row.Name, row.ShortName});
  }
  statements.push_back(std::move(table));

  // The assignment gives the moved-from object a new text and an empty parameter list; without it
  // the values of the previous table could end up among this one's.
  table = {"create table QVTRANTYPE (TRANTYPE integer primary key, NAME varchar(50), SHORTNAME varchar(10));\n", {}};
  for (const auto& row : kTranTypes) {
    // Later kinds are left to their upgrade steps, which a new database goes through as well.
    if (row.Version == 1) AddInsert(table, "insert into QVTRANTYPE (TRANTYPE, NAME, SHORTNAME)", {row.Code, row.Name, row.ShortName});
  }
  statements.push_back(std::move(table));

  table = {"create table QVACCOUNTTYPE (ACCOUNTTYPE varchar(3) primary key, NAME varchar(50));\n", {}};
  for (const auto& row : kAccountTypes) {
    AddInsert(table, "insert into QVACCOUNTTYPE (ACCOUNTTYPE, NAME)", {row.Code, row.Name});
  }
  statements.push_back(std::move(table));

  table = {"create table QVACCOUNTENTRY (ACCOUNTENTRY varchar(1) primary key, NAME varchar(10));\n", {}};
  for (const auto& row : kAccountEntries) {
    AddInsert(table, "insert into QVACCOUNTENTRY (ACCOUNTENTRY, NAME)", {row.Code, row.Name});
  }
  statements.push_back(std::move(table));

  std::string sql = "create table QVTRANSACTION (";
  bool first = true;
  for (const auto& column : kTransactionColumns) {
    // Columns of version 3 and 4 follow by alter table, which appends them, so the table's column
    // order is that of the array.
    if (column.Version != 1) continue;
    if (!first) sql += ", ";
    sql += std::string(column.Name) + " " + column.Type;
    first = false;
  }
  sql += ")";
  statements.push_back({sql, {}});

  for (const auto& index : kIndexes) {
    // Gives, for the last entry, "create unique index QVTRANSACTION_UNIQUE on QVTRANSACTION
    // (TRANTYPE, ...)".
    statements.push_back({std::string("create ") + (index.Unique ? "unique " : "") + "index " + index.Name +
                              " on QVTRANSACTION (" + index.Columns + ")",
                          {}});
  }

  for (const auto& view : kViews) {
    sql = std::string("create view ") + view.Name + " as select ";
    first = true;
    for (const auto& column : view.Columns) {
      if (!first) sql += ", ";
      sql += std::string(column.Source) + " as " + column.Name;
      first = false;
    }
    // These are inner joins: a transaction shows only when each of its codes has a look-up row.
    // ifnull covers a missing code, so a NULL ACCOUNTENTRY reads as "9" and shows "N/A", but a
    // code that is set and unknown, say TRANTYPE 777, keeps the row out of the view.
    sql +=
        " from QVTRANSACTION a, QVPROCESSOR b, QVTRANTYPE c, QVACCOUNTENTRY d, QVACCOUNTTYPE e"
        " where a.QVPROCESSOR = b.QVPROCESSOR"
        " and ifnull(a.trantype, 999) = c.TRANTYPE"
        " and ifnull(a.accountentry, '9') = d.ACCOUNTENTRY"
        " and ifnull(a.accounttype, '999') = e.ACCOUNTTYPE"
        " and a.QVPROCESSOR = " +
        std::to_string(view.Processor);
    statements.push_back({sql, {}});
  }
  return statements;
}

}  // namespace

// The spans handed out here and below refer to constant arrays of static lifetime, so callers may
// keep them.
std::span<const TQVColumnDef> QVTransactionColumns() { return kTransactionColumns; }
std::span<const TQVTranTypeRow> QVTranTypeRows() { return kTranTypes; }

// Compares the code as text: "12" gives "CC Pre-Auth Completion", while "012" matches no row and
// gives "type 012".
std::string TranKindText(const std::string& code) {
  const std::string trimmed = Trim(code);
  for (const TQVTranTypeRow& kind : kTranTypes) {
    if (std::to_string(kind.Code) == trimmed) return kind.Name;
  }
  // A kind the caller already named ("Purchase", as the server's requests
  // name theirs) reads as it is: only a number is a code none names.
  const bool named = trimmed.find_first_not_of("0123456789") != std::string::npos;
  // One character other than a digit is enough to count as a name, so "12a" comes back as it is.
  // An empty code has none and gives "type " with nothing after it.
  return named ? trimmed : "type " + code;
}
std::span<const TQVProcessorRow> QVProcessorRows() { return kProcessors; }
std::span<const TQVCodeNameRow> QVAccountTypeRows() { return kAccountTypes; }
std::span<const TQVCodeNameRow> QVAccountEntryRows() { return kAccountEntries; }
std::span<const char* const> QVTableNames() { return kTables; }

namespace {

// Both read while another of the system's writers may hold the database a
// moment (a reversal going beside the start): they wait for it as a write does.
bool TableExists(TQVDatabase& db, const std::string& name) {
  // The comparison is case-sensitive, so the name must be in upper case as CreateStatements writes
  // it. A database that stays busy raises here, and so is not mistaken for one without the table.
  // The query replaces the result the object held before.
  db.ExecWaiting("select name from sqlite_master where type = 'table' and name = ?", {name});
  return db.RecordCount() == 1;
}

// The version in QVSETUP; -1 when the table has no row.
int64_t ReadVersion(TQVDatabase& db) {
  // Raises when QVSETUP does not exist, so callers make sure of the table first.
  db.ExecWaiting("select DBVERSION from QVSETUP");
  if (!db.Next()) return -1;
  return db.Column(1).AsInteger();
}

}  // namespace

bool TQVDatabase::CheckFormat() {
  bool complete = true;
  // The version is read only once the table is known to exist, as the query would raise without
  // it.
  if (!TableExists(*this, "QVSETUP")) {
    complete = false;
  } else {
    const int64_t version = ReadVersion(*this);
    // A QVSETUP without a row (-1) does not count as outdated; Upgrade, which looks for 1, 2 and
    // 3, would have no step for it.
    if (version != -1 && version < kCurrentSchemaVersion) complete = false;
  }
  for (const char* table : kTables) {
    if (std::string(table) == "QVSETUP") continue;
    if (!TableExists(*this, table)) complete = false;
  }
  return complete;
}

bool TQVDatabase::VerifyAndUpgrade() {
  if (!CheckFormat()) Upgrade();
  return true;
}

bool TQVDatabase::Upgrade() {
  TryExec("select name from sqlite_master where type = 'table' and name = 'QVSETUP'");
  if (RecordCount() != 1) CreateSchema();
  // Reading the version again each time chains the steps: a database at 1 runs all three, one at 3
  // only the last. It also skips a step that another program finished in the meantime.
  if (ReadVersion(*this) == 1) UpgradeToVersion2();
  if (ReadVersion(*this) == 2) UpgradeToVersion3();
  if (ReadVersion(*this) == 3) UpgradeToVersion4();
  return true;
}

// Each step is one write transaction that waits for other writers. A step
// runs only when the version, read under the write lock, is the one it starts
// from, so two programs upgrading at the same time never run a step twice or
// move the version back.
bool TQVDatabase::UpgradeStep(int fromVersion, const std::function<void()>& statements) {
  bool ran = false;
  RunWriteTransaction([&] {
    // RunWriteTransaction may run this work more than once. If a first attempt set the flag and
    // was then rolled back as busy, and another program upgraded before the second, the second
    // returns early and must not report the first one's true.
    ran = false;
    // Step 0 creates QVSETUP itself, so there is no version to read yet. An early return ends the
    // transaction with nothing changed.
    if (fromVersion > 0 && ReadVersion(*this) != fromVersion) return;
    statements();
    ran = true;
  });
  return ran;
}

bool TQVDatabase::CreateSchema() {
  UpgradeStep(0, [this] {
    // A failed statement leaves the transaction open, so each text is tried on its own: tables
    // already there stay as they are and missing ones are still made. All of it is stored in one
    // commit.
    for (const auto& statement : CreateStatements()) TryExec(statement.Sql, statement.Params);
  });
  return true;
}

bool TQVDatabase::UpgradeToVersion2() {
  UpgradeStep(1, [this] {
    for (const auto& row : kTranTypes) {
      if (row.Version != 2) continue;
      const TStatement insert = InsertTranType(row);
      // A kind that is already stored fails on the primary key, and TryExec lets the step go on.
      TryExec(insert.Sql, insert.Params);
    }
    // A table of early pre-release databases; normally absent.
    TryExec("drop table qvtranstatus");
    // Exec, unlike TryExec, raises on failure, which rolls back the whole step; the stored version
    // then stays 1 and the step can run again.
    Exec("update qvsetup set dbversion = 2");
  });
  return true;
}

bool TQVDatabase::UpgradeToVersion3() {
  UpgradeStep(2, [this] {
    for (const auto& row : kTranTypes) {
      if (row.Version != 3) continue;
      const TStatement insert = InsertTranType(row);
      TryExec(insert.Sql, insert.Params);
    }
    for (const auto& column : kTransactionColumns) {
      // In rows already stored the new columns read as NULL. A column that exists already makes
      // SQLite refuse the statement, which TryExec passes over.
      if (column.Version == 3) TryExec(AddColumnSql(column));
    }
    // Raises on failure like the update in version 2, undoing the new kinds and columns together
    // with it.
    Exec("update qvsetup set dbversion = 3");
  });
  return true;
}

bool TQVDatabase::UpgradeToVersion4() {
  UpgradeStep(3, [this] {
    for (const auto& column : kTransactionColumns) {
      if (column.Version == 4) TryExec(AddColumnSql(column));
    }
    TryExec("update qvsetup set dbversion = 4");
    // Marks every row stored so far; in a new database the table is still empty and nothing
    // changes. The column is a varchar, so SQLite keeps the value as the text "2".
    TryExec("update qvtransaction set QVRECORDVERSION = 2");
  });
  return true;
}

}  // namespace quorlen
