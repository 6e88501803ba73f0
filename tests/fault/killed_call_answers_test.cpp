// The real QorlnSrv killed (SIGKILL, as a crash does) while the first
// processor's simulated host holds a call (it answers three seconds late, over
// IP/SSL), for every kind of request that reaches that host and every form
// that carries it: the comma line as the terminal writes it, the XML
// document, the fixed record and a TCP connection. Started again, each
// request file is answered once, in its own form (one answer line, one
// TRANSACTION, one record) from the row KdrCom stored once the host answered;
// the host got the request once; the request has exactly one row. A TCP
// client, whose connection the kill closed, is told nothing it could take for
// an answer, and its call keeps its one row.
//
// The same for the gift card's kinds through FennickCom by modem to the
// simulated gift host (by the comma line, XML and TCP), FennickCom carrying on
// with the killed server's call and storing its row.
//
// The same for every EFSNet kind against the simulated EFSNet service, the
// server alone carrying the call: killed while the service holds the call (a
// gift replacement's or combination's opening balance inquiry, a force's
// voice authorisation among them), each is answered once at the start, from
// the row its journal entry became, and never sent again; a host report, which
// reads and keeps nothing, is taken again.
//
// The kinds are those the start's table of what a kill leaves says reach the
// first processor's host, Fennick's or EFSNet (CallsSeen): a kind added there
// without a case here fails, and so does one the table says may go out unseen.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KDRCom/storage/transaction_row.h"
#include "common/base/qv_constants.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/call_journal.h"
#include "common/store/link_row_writers.h"
#include "common/store/qv_database.h"
#include "common/system/system_helpers.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/core/qv_tran.h"
#include "server/installation/default_installation.h"
#include "server/loop/unbegun_requests.h"
#include "server/processing/transaction_routes.h"
#include "tests/fault/host_agreement_fixture.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kEOT = 0x04;
// The host holds each call this long: the kill comes while it does.
constexpr const char* kSlowHost = R"({"approve": true, "slow": 3})";

// The comma line as the terminal writes it: each field quoted.
std::string Line(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "\"" : ",\"") + field + "\"";
  return line;
}

// A fixed record: blanks, the code in columns 61-62 and each value from its
// column (counted from 1).
std::string FixedRecord(const std::string& code, const std::map<int, std::string>& values) {
  std::string record(256, ' ');
  record.replace(60, 2, code);
  for (const auto& [column, value] : values) record.replace(static_cast<std::size_t>(column - 1), value.size(), value);
  return record;
}

const std::string kCard = "<ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>2712</EXPIRATION>";
const std::string kDebit = "<TRACK>;4111111111111111=2712101?</TRACK><DEBITPIN>1234567890ABCDEF</DEBITPIN>"
                           "<DEBITKEY>FFFF987654321000</DEBITKEY>";
const std::string kMicr = "<CHECKMICR>T123456789T987654O1001</CHECKMICR><AMOUNT>10.50</AMOUNT>"
                          "<SALEAMOUNT>10.00</SALEAMOUNT><CLERK>CL</CLERK>";

// One kind and its request in each form that carries it (empty: none does).
struct TKillCase {
  int type;
  const char* name;
  std::string comma;   // the terminal's line
  std::string xml;     // the TRANSACTION's elements
  std::string record;  // the fixed record
  std::vector<std::pair<std::string, std::string>> setup;  // QorlnSrv.ini [SETUP]
  std::size_t rows = 1;   // the rows the request leaves
  std::size_t sends = 1;  // the times the host gets it
  std::string earlier{};  // the TRANSACTION of a request its void finds, sent first
  std::size_t killedIn = 1;  // the call of the request the kill comes in
};

const std::vector<TKillCase>& KillCases() {
  static const std::vector<TKillCase> cases = {
      {ttPurchase, "Sale",
       Line({"QV_SALE", "", "10.50", "55401", "", "", "R1", "", "4111111111111111", "2712", "CL", ""}),
       "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>" + kCard + "<AMOUNT>10.50</AMOUNT><ZIP>55401</ZIP>",
       FixedRecord("01", {{37, "4111111111111111"}, {57, "1227"}, {64, "10.50"}}),
       {}},
      {ttVoidSale, "VoidSale", Line({"QV_VOID", "4111111111111111", "2712", "10.50", "0001", "CL"}),
       "<TRANSACTIONTYPE>QV_VOID</TRANSACTIONTYPE>" + kCard + "<AMOUNT>10.50</AMOUNT><ITEMNO>0001</ITEMNO>",
       "",
       {}},
      {ttReturn, "Return",
       Line({"QV_RETURN", "", "5.00", "", "4111111111111111", "2712", "", "", "", "", "R2", "CL"}),
       "<TRANSACTIONTYPE>QV_RETURN</TRANSACTIONTYPE>" + kCard + "<AMOUNT>5.00</AMOUNT>",
       FixedRecord("02", {{37, "4111111111111111"}, {57, "1227"}, {64, "5.00"}}),
       {}},
      // The void of a return the store holds (EarlierReturn).
      {ttVoidReturn, "VoidReturn", Line({"CR", "CL", "R3", "4111111111111111", "2712", "5.00", "PA03"}), "", "",
       {}},
      {ttForce, "Force",
       Line({"QV_FORCE", "", "10.50", "123456", "", "4111111111111111", "2712", "R4", "CL"}),
       "<TRANSACTIONTYPE>QV_FORCE</TRANSACTIONTYPE>" + kCard +
           "<AMOUNT>10.50</AMOUNT><ORIGINALAPPROVAL>123456</ORIGINALAPPROVAL>",
       "",
       {}},
      {ttPreAuth, "PreAuthorisation",
       Line({"QV_PREAUTH", "", "", "30.00", "4111111111111111", "2712", "55401", "", "", "N", "CL", "R5"}),
       "<TRANSACTIONTYPE>QV_PREAUTH</TRANSACTIONTYPE>" + kCard + "<AMOUNT>30.00</AMOUNT><ZIP>55401</ZIP>",
       FixedRecord("04", {{37, "4111111111111111"}, {57, "1227"}, {64, "30.00"}}),
       {}},
      {ttCheckVerification, "CheckVerification",
       Line({"QV_CHECK", "?", "25.00", "D1234567", "", "MN", "1", "1001", "", "CL", ""}),
       "<TRANSACTIONTYPE>QV_CHECK</TRANSACTIONTYPE><AMOUNT>25.00</AMOUNT><DLN>D1234567</DLN><STATE>MN</STATE>"
       "<CHECKNO>1001</CHECKNO>",
       FixedRecord("22", {{37, "D1234567"}, {57, "MN"}, {219, "1001"}, {234, "25.00"}}),
       {{"CHECKVERTYPE", "8"}}},
      {ttCheckMICRVerification, "MicrCheck", Line({"K2", "CL", "", "123456789", "987654", "1001", "25.00"}),
       "<TRANSACTIONTYPE>QV_MICR</TRANSACTIONTYPE><AMOUNT>25.00</AMOUNT><CHECKROUTINGNO>123456789</CHECKROUTINGNO>"
       "<CHECKACCOUNTNO>987654</CHECKACCOUNTNO><CHECKNO>1001</CHECKNO>",
       FixedRecord("20", {{37, "987654"}, {161, "123456789"}, {219, "1001"}, {234, "25.00"}}),
       {{"CHECKVERTYPE", "1"}}},
      {ttDebitPurchase, "DebitSale",
       Line({"QV_DEBITSALE", ";4111111111111111=2712101?", "1234567890ABCDEF", "FFFF987654321000", "30.00", "0.00",
             "CL", "R6"}),
       "<TRANSACTIONTYPE>QV_DEBITSALE</TRANSACTIONTYPE><AMOUNT>30.00</AMOUNT><CASHBACKAMOUNT>0.00</CASHBACKAMOUNT>" +
           kDebit,
       // The record has no cash back: it carries none.
       FixedRecord("41", {{64, "30.00"}, {81, ";4111111111111111=2712101?"}, {121, "FFFF987654321000"},
                          {170, "1234567890ABCDEF"}}),
       {}},
      {ttDebitReturn, "DebitReturn",
       Line({"QV_DEBITRETURN", ";4111111111111111=2712101?", "1234567890ABCDEF", "FFFF987654321000", "12.34", "CL",
             "R7"}),
       "<TRANSACTIONTYPE>QV_DEBITRETURN</TRANSACTIONTYPE><AMOUNT>12.34</AMOUNT>" + kDebit, "", {}},
      {ttAdjustment, "Adjustment", Line({"QV_ADJUSTMENT", "4111111111111111", "2712", "10.50", "12.00", "0001", "N", "CL"}),
       "<TRANSACTIONTYPE>QV_ADJUSTMENT</TRANSACTIONTYPE>" + kCard +
           "<AMOUNT>10.50</AMOUNT><AMOUNT2>12.00</AMOUNT2><ITEMNO>0001</ITEMNO>",
       "",
       {}},
      // The clerk's own batch close, force balance and totals review, as the
      // terminal writes them.
      {ttBalanceInquiry, "BatchBalance",
       Line({"QV_BALANCE", "F", "000000000001", "1", "10.50", "0", "0.00", "0", "0.00", "0", "0.00", "1", "", "CL"}),
       "<TRANSACTIONTYPE>QV_BALANCE</TRANSACTIONTYPE><SETTLE_FORCEVALUES>F</SETTLE_FORCEVALUES>"
       "<SETTLE_CCPURCHASETOTAL>1</SETTLE_CCPURCHASETOTAL><SETTLE_CCPURCHASEAMOUNT>10.50</SETTLE_CCPURCHASEAMOUNT>"
       "<SETTLE_BATCHTOTAL>1</SETTLE_BATCHTOTAL><CLERK>CL</CLERK>",
       "",
       {}},
      {ttForceBalance, "ForceBalance", Line({"QV_FORCE_BAL", "000000000001", "CL"}),
       "<TRANSACTIONTYPE>QV_FORCE_BAL</TRANSACTIONTYPE><CLERK>CL</CLERK>", FixedRecord("31", {}), {}},
      {ttTotalsReview, "TotalsReview", Line({"QV_TOT_REV", "000000000001", "CL"}),
       "<TRANSACTIONTYPE>QV_TOT_REV</TRANSACTIONTYPE><CLERK>CL</CLERK>", "", {}},
      // The e-checks, which the terminal writes as XML alone.
      {ttECheckVerify, "ECheckVerify", "",
       "<TRANSACTIONTYPE>ECHECK_VERIFY</TRANSACTIONTYPE>" + kMicr +
           "<CHECKTYPE>P</CHECKTYPE><CHECKENTRY>S</CHECKENTRY><CHECKNO>1001</CHECKNO><CHECKIDTYPE>D</CHECKIDTYPE>"
           "<CHECKID>1234567</CHECKID><STATE>MN</STATE>",
       "",
       {}},
      {ttECheckVoid, "ECheckVoid", "", "<TRANSACTIONTYPE>ECHECK_VOID</TRANSACTIONTYPE>" + kMicr, "", {}},
      {ttECheckOverride, "ECheckOverride", "",
       "<TRANSACTIONTYPE>ECHECK_OVERRIDE</TRANSACTIONTYPE>" + kMicr +
           "<CHECKIDTYPE>S</CHECKIDTYPE><CHECKID>1234567</CHECKID><STATE>MN</STATE>",
       "",
       {}},
      {ttECheckDeposit, "ECheckDeposit", "",
       "<TRANSACTIONTYPE>ECHECK_DEPOSIT</TRANSACTIONTYPE><DEPOSIT_AUTHCOUNT>3</DEPOSIT_AUTHCOUNT>"
       "<DEPOSIT_AUTHAMOUNT>31.50</DEPOSIT_AUTHAMOUNT><DEPOSIT_VOIDCOUNT>1</DEPOSIT_VOIDCOUNT>"
       "<DEPOSIT_VOIDAMOUNT>10.50</DEPOSIT_VOIDAMOUNT><CLERK>CL</CLERK>",
       "",
       {}},
  };
  return cases;
}

const std::string kGiftCard = "6035710000001234";
const std::string kGiftAccount = "<ACCOUNT>" + kGiftCard + "</ACCOUNT>";
const std::string kSecondGiftAccount = "<ACCOUNT_2ND>6035710000005678</ACCOUNT_2ND>";

// The gift card's kinds through Fennick by modem: the terminal's line and the
// XML document (a void of an earlier redemption, found by its card, amount
// and receipt, is written as XML alone).
const std::vector<TKillCase>& GiftKillCases() {
  static const std::vector<TKillCase> cases = {
      {ttGiftIssue, "GiftIssue", Line({"GCISSUE", kGiftCard, "M", "25.00", "G1", "CL", "R1"}),
       "<TRANSACTIONTYPE>GCISSUE</TRANSACTIONTYPE>" + kGiftAccount + "<AMOUNT>25.00</AMOUNT>", "", {}},
      {ttGiftActivate, "GiftActivate", Line({"GCACTIVATE", kGiftCard, "M", "5.00", "G1", "CL", "R1"}),
       "<TRANSACTIONTYPE>GCACTIVATE</TRANSACTIONTYPE>" + kGiftAccount + "<AMOUNT>5.00</AMOUNT>", "", {}},
      {ttGiftPurchase, "GiftRedeem", Line({"GCREDEEM", kGiftCard, "M", "5.00", "G1", "CL", "R1"}),
       "<TRANSACTIONTYPE>GCREDEEM</TRANSACTIONTYPE>" + kGiftAccount + "<AMOUNT>5.00</AMOUNT>", "", {}},
      {ttGiftAdjustment, "GiftAdjust", Line({"GCADJUST", kGiftCard, "M", "2.50", "A", "G2", "CL", "R1"}),
       "<TRANSACTIONTYPE>GCADJUST</TRANSACTIONTYPE>" + kGiftAccount +
           "<AMOUNT>2.50</AMOUNT><GIFTADJUSTMETHOD>1</GIFTADJUSTMETHOD>",
       "",
       {}},
      {ttGiftVoid, "GiftVoid", "",
       "<TRANSACTIONTYPE>GCVOID</TRANSACTIONTYPE>" + kGiftAccount +
           "<AMOUNT>3.00</AMOUNT><ORIGINALRECEIPT>G9</ORIGINALRECEIPT>",
       "",
       {}},
      {ttGiftReturn, "GiftReturn", Line({"GCRETURN", kGiftCard, "M", "1.00", "G1", "CL", "R1"}),
       "<TRANSACTIONTYPE>GCRETURN</TRANSACTIONTYPE>" + kGiftAccount + "<AMOUNT>1.00</AMOUNT>", "", {}},
      {ttGiftBalanceInquiry, "GiftBalance", Line({"GCBALANCE", kGiftCard, "M", "", "CL", "R1"}),
       "<TRANSACTIONTYPE>GCBALANCE</TRANSACTIONTYPE>" + kGiftAccount, "", {}},
      {ttGiftReplace, "GiftReplace", Line({"GCREPLACE", kGiftCard, "6035710000005678", "M", "G5", "CL", "R1"}),
       "<TRANSACTIONTYPE>GCREPLACE</TRANSACTIONTYPE>" + kGiftAccount + kSecondGiftAccount, "", {}},
      {ttGiftCombine, "GiftCombine", Line({"GCCOMBINE", kGiftCard, "6035710000005678", "M", "G5", "CL", "R1"}),
       "<TRANSACTIONTYPE>GCCOMBINE</TRANSACTIONTYPE>" + kGiftAccount + kSecondGiftAccount, "", {}},
      {ttGiftMultiIssue, "GiftMultiIssue",
       Line({"GCMULTIISSUE", kGiftCard + ";6035710000001242", "M;M", "R", "1", "2", "1000", "G7", "CL", "R1"}),
       "<TRANSACTIONTYPE>GCMULTIISSUE</TRANSACTIONTYPE>" + kGiftAccount +
           "<GIFTMULTIRANGE>R</GIFTMULTIRANGE><GIFTGROUPCOUNT>1</GIFTGROUPCOUNT>"
           "<GIFTACCOUNTCOUNT>2</GIFTACCOUNTCOUNT><GIFTMULTIVALUE>1000</GIFTMULTIVALUE>",
       "",
       {}},
      {ttGiftBatchClose, "GiftBatchClose", Line({"GCBATCHCLOSE", "", "CL"}),
       "<TRANSACTIONTYPE>GCBATCHCLOSE</TRANSACTIONTYPE><CLERK>CL</CLERK>", "", {}},
      {ttQVVoid, "GiftItemVoid", Line({"GCQVVOID", kGiftCard, "M", "1", "5", "H123", "", "CL", "R1"}),
       "<TRANSACTIONTYPE>GCQVVOID</TRANSACTIONTYPE>" + kGiftAccount +
           "<AMOUNT>1.00</AMOUNT><BATCHNO>1</BATCHNO><BATCHREFNO>5</BATCHREFNO><ITEMNO>H123</ITEMNO>",
       "",
       {}},
  };
  return cases;
}

// Every EFSNet kind, in the one form its cases above carry first (the
// terminal's comma line, else XML): the link is the server's own whatever
// the form.
const std::vector<TKillCase>& EfsNetKillCases() {
  static const std::vector<TKillCase> cases = [] {
    std::vector<TKillCase> efsnet;
    const auto take = [&](const std::vector<TKillCase>& from, int type) {
      for (const TKillCase& kind : from) {
        if (kind.type == type) efsnet.push_back(kind);
      }
    };
    for (const int type : {ttPurchase, ttVoidSale, ttReturn, ttForce, ttPreAuth, ttCheckMICRVerification,
                           ttDebitPurchase, ttDebitReturn, ttTotalsReview}) {
      take(KillCases(), type);
    }
    for (const int type : {ttGiftIssue, ttGiftActivate, ttGiftPurchase, ttGiftAdjustment, ttGiftReturn,
                           ttGiftBalanceInquiry, ttGiftReplace, ttGiftCombine, ttQVVoid}) {
      take(GiftKillCases(), type);
    }
    // The voids that find what they take back among the store's own calls, by
    // the receipt and amount (the first processor's approval code names no
    // call of this store).
    efsnet.push_back({ttVoidReturn, "VoidReturn", Line({"CR", "CL", "R3", "4111111111111111", "2712", "5.00"}),
                      "", "", {}, 1, 1,
                      "<TRANSACTIONTYPE>QV_RETURN</TRANSACTIONTYPE>" + kCard +
                          "<AMOUNT>5.00</AMOUNT><RECEIPT>R3</RECEIPT><CLERK>CL</CLERK>"});
    efsnet.push_back({ttDebitVoid, "DebitVoid",
                      Line({"D2", "CL", "R8", "", "0.00", "", "12.34", "4111111111111111", "",
                            ";4111111111111111=2712101?", "1234567890ABCDEF", "FFFF987654321000"}),
                      "", "", {}, 1, 1,
                      "<TRANSACTIONTYPE>QV_DEBITSALE</TRANSACTIONTYPE><AMOUNT>12.34</AMOUNT>"
                      "<CASHBACKAMOUNT>0.00</CASHBACKAMOUNT><RECEIPT>R8</RECEIPT><CLERK>CL</CLERK>" + kDebit});
    // (EFSNet finds the activation it takes back by the void's own receipt.)
    efsnet.push_back({ttGiftVoid, "GiftVoid", "",
                      "<TRANSACTIONTYPE>GCVOID</TRANSACTIONTYPE>" + kGiftAccount +
                          "<AMOUNT>3.00</AMOUNT><RECEIPT>G9</RECEIPT>",
                      "", {}, 1, 1,
                      "<TRANSACTIONTYPE>GCISSUE</TRANSACTIONTYPE>" + kGiftAccount +
                          "<AMOUNT>3.00</AMOUNT><RECEIPT>G9</RECEIPT>"});
    // A replacement and a combination killed in their second call, the new
    // card's credit with the old card's balance: a row of each call, the
    // credit's (of unknown outcome) answering.
    for (const TKillCase& chain : GiftKillCases()) {
      if (chain.type != ttGiftReplace && chain.type != ttGiftCombine) continue;
      TKillCase second = chain;
      second.name = chain.type == ttGiftReplace ? "GiftReplaceInItsCredit" : "GiftCombineInItsCredit";
      second.rows = 2;
      second.sends = 2;
      second.killedIn = 2;
      second.earlier = "<TRANSACTIONTYPE>GCISSUE</TRANSACTIONTYPE>" + kGiftAccount + "<AMOUNT>25.00</AMOUNT>";
      efsnet.push_back(second);
    }
    // A force the store holds no authorisation for, killed in its second
    // call, the settlement of the clerk's voice authorisation.
    for (const TKillCase& force : KillCases()) {
      if (force.type != ttForce) continue;
      TKillCase second = force;
      second.name = "ForceInItsSettlement";
      second.rows = 2;
      second.sends = 2;
      second.killedIn = 2;
      efsnet.push_back(second);
    }
    // The force again of a voice authorisation forced before: the earlier
    // settlement is voided, then the authorisation settled again. Killed in
    // the void, nothing more goes; killed in the settlement, a row of each.
    for (const TKillCase& force : KillCases()) {
      if (force.type != ttForce) continue;
      for (const std::size_t call : {1u, 2u}) {
        TKillCase again = force;
        again.name = call == 1 ? "ForceAgainInItsVoid" : "ForceAgainInItsSettlement";
        again.rows = call;
        again.sends = call;
        again.killedIn = call;
        again.earlier = force.xml;
        efsnet.push_back(again);
      }
    }
    // A host report keeps no row; taken again, it reaches the service twice.
    efsnet.push_back({ttReport, "Report", Line({"QV_REPORT", "TRANDETAILS", "12/01/2026", "12/31/2026", "CL", ""}),
                      "", "", {}, 0, 2});
    // One form a kind.
    for (TKillCase& kind : efsnet) {
      if (!kind.comma.empty()) kind.xml.clear();
      kind.record.clear();
    }
    return efsnet;
  }();
  return cases;
}

std::string XmlDocument(const std::string& elements) {
  return "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + elements + "</TRANSACTION></QVTRANSACTION>";
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The answers a comma answer file holds: its lines that begin "Y or "N.
std::size_t CommaAnswers(const std::string& answer) {
  std::size_t count = 0;
  std::size_t from = 0;
  while (from < answer.size()) {
    const std::size_t end = answer.find("\r\n", from);
    const std::string line = answer.substr(from, end == std::string::npos ? std::string::npos : end - from);
    count += line.rfind("\"Y", 0) == 0 || line.rfind("\"N", 0) == 0;
    if (end == std::string::npos) break;
    from = end + 2;
  }
  return count;
}

// The entries of the server's and the link servers' journals: calls still in
// flight, or their rows to come.
std::string InFlight() {
  std::vector<TQVRowSpool> journals = LinkCallJournals();
  journals.emplace_back(JournalFolderOf(InstallDir()), ServerRowWriter());
  std::string names;
  for (const TQVRowSpool& journal : journals) {
    for (const std::string& name : journal.Files()) names += name + " ";
  }
  return names;
}

// One kind in one form: its own test, so that none runs long on a busy machine.
struct TKillRun {
  const TKillCase* kind;
  const char* form;  // "comma", "xml", "record" or "tcp"
};

void PrintTo(const TKillRun& run, std::ostream* out) { *out << run.kind->name << " " << run.form; }

// Every kind in every form that carries it; over TCP the one line the kind's form carries.
std::vector<TKillRun> KillRuns(const std::vector<TKillCase>& cases) {
  std::vector<TKillRun> runs;
  for (const TKillCase& kind : cases) {
    if (!kind.comma.empty()) runs.push_back({&kind, "comma"});
    if (!kind.xml.empty()) runs.push_back({&kind, "xml"});
    if (!kind.record.empty()) runs.push_back({&kind, "record"});
    runs.push_back({&kind, "tcp"});
  }
  return runs;
}

class KilledCallAnswersTest : public HostAgreementTest, public ::testing::WithParamInterface<TKillRun> {
 protected:
  void SetUp() override {
    HostAgreementTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Install());
    if (Kind().type == ttVoidReturn) {
      TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
      ASSERT_TRUE(database.InsertTransaction(EarlierRow("4", "4111111111111111", "500", "R3", "0002"),
                                             KdrComRowWriter()));
    }
    if (!Kind().setup.empty()) {
      TMemIniFile setup(MapPath("C:\\Quorlen\\QorlnSrv.ini"));
      for (const auto& [key, value] : Kind().setup) setup.WriteString("SETUP", key, value);
      ASSERT_TRUE(setup.UpdateFile());
    }
  }

  // The installation and its slow host, the server started.
  virtual void Install() {
    ASSERT_NO_FATAL_FAILURE(InstallOverIp({}, kSlowHost));
    // The e-check merchant's location.
    TVSKKDRini merchants;
    merchants.CheckMID = "LOC9";
    merchants.Save();
  }
  // The requests that have reached the host so far, and whether each has its answer.
  virtual std::size_t Calls() const { return HostCalls(); }
  virtual bool Answered() const { return HostSettled(); }

  const TKillCase& Kind() const { return *GetParam().kind; }

  // The rows of every processor: a request's one row is the only new one.
  // (A reversal the start sends of a call of unknown outcome keeps a row of
  // its own: it is the reversal's, not the request's.)
  std::size_t RowCount() {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.ExecWaiting("select count(*) from QVTRANSACTION where TRANTYPE is not ?",
                         {TQVDatabase::TranTypeCode("TimeOutReversal")});
    return database.Next() ? static_cast<std::size_t>(database.Column(1).AsInteger()) : 0;
  }

  // No call is left in flight: the server's and KdrCom's journals are empty.
  bool Settled() { return InFlight().empty() && Answered(); }

  // The request sent in `form`, the server killed once the host has it and
  // started again: the request is answered once in its form (a TCP client is
  // told nothing), the host got it once and it has one row.
  void KilledWhileTheHostHasIt(const std::string& form, const std::string& request, const std::string& extension,
                               const std::string& answerExtension) {
    SCOPED_TRACE(form);
    const std::size_t calls = Calls();
    const std::size_t rows = RowCount();
    const std::string name = std::string(Kind().name) + "-" + form;
    std::future<std::string> tcpReply;
    if (extension.empty()) {
      const int port = Port();
      tcpReply = std::async(std::launch::async, [port, request] {
        const int fd = ConnectWhenListening(port);
        if (fd < 0) return std::string("(no connection)");
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        const std::string reply = ReadAll(fd, std::chrono::seconds(90));
        ::close(fd);
        return reply;
      });
    } else {
      WriteRequest(kMerchant + name + extension, request);
    }
    ASSERT_TRUE(Eventually([&] { return Calls() == calls + Kind().killedIn; }, 60s)) << "not sent\n" << Log();
    KillServer();
    LaunchServer();
    if (extension.empty()) {
      // The kill closed the connection: nothing came that could be read as an answer.
      EXPECT_EQ(tcpReply.get(), "") << Log();
    } else {
      const std::string answer = Answer(kMerchant + name + answerExtension);
      if (form == "comma") { EXPECT_EQ(CommaAnswers(answer), 1u) << answer; }
      if (form == "xml") { EXPECT_EQ(Count(answer, "<TRANSACTION>"), 1u) << answer; }
      if (form == "record") { EXPECT_EQ(answer.size(), 128u) << answer; }
      if (Kind().rows > 0) { EXPECT_NE(Log().find("is answered from its stored row"), std::string::npos) << Log(); }
      // The server alone carried an EFSNet call the kill cut: its row, and so
      // the answer, says the outcome is unknown (never an earlier call's approval).
      if (efsnet_ && Kind().rows > 0) { EXPECT_NE(answer.find("OUTCOME UNKNOWN"), std::string::npos) << answer; }
      EXPECT_EQ(Log().find("was interrupted:"), std::string::npos) << Log();
      // A batch kind's row holds the batch's totals: nothing to hold against the request's amount.
      TQVTran asked;
      asked.TRANSACTIONTYPE = Kind().type;
      if (asked.IsBatch()) { EXPECT_EQ(Log().find("names another amount"), std::string::npos) << Log(); }
    }
    ASSERT_TRUE(Eventually([&] { return Settled(); }, 90s))
        << "in flight: " << InFlight() << "; host: " << Calls() << " requests\n"
        << Log();
    // A second call or a second row would come within moments of the first.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(Calls(), calls + Kind().sends) << Log();
    EXPECT_EQ(RowCount(), rows + Kind().rows) << Log();
  }

  // The kind's request in the run's form, the server killed while the host has it.
  void InEachForm() {
    const TKillCase& kind = Kind();
    const std::string form = GetParam().form;
    if (form == "comma") KilledWhileTheHostHasIt(form, kind.comma + "\r\n", ".req", ".ans");
    if (form == "xml") KilledWhileTheHostHasIt(form, XmlDocument(kind.xml), ".QVR", ".QVA");
    if (form == "record") KilledWhileTheHostHasIt(form, kind.record + "\r\n", ".inp", ".out");
    if (form == "tcp") {
      KilledWhileTheHostHasIt(form, (kind.comma.empty() ? XmlDocument(kind.xml) : kind.comma) + kEOT, "", "");
    }
  }
};

TEST_P(KilledCallAnswersTest, IsAnsweredOnceWithOneRowAndOneHostCall) { InEachForm(); }

INSTANTIATE_TEST_SUITE_P(EveryKindAndForm, KilledCallAnswersTest, ::testing::ValuesIn(KillRuns(KillCases())),
                         [](const ::testing::TestParamInfo<TKillRun>& info) {
                           return std::string(info.param.kind->name) + "_" + info.param.form;
                         });

// The gift card's processor by modem: FennickCom dials the simulated modem,
// behind which the gift host approves each request three seconds late.
class KilledGiftCallAnswersTest : public KilledCallAnswersTest {
 protected:
  void Install() override {
    PrepareDefaultInstallation(installation_);
    const std::string hosts = std::string(R"({"guard": 0.05, "numbers": {")") + kFirstNumber +
                              R"(": [{"outcome": "connect", "host": "tarnwell_host", "options": {}}], ")" +
                              kGiftNumber + R"(": [{"outcome": "connect", "host": "gift_host", "options": )" +
                              kSlowHost + "}]}}";
    modem_ = std::make_unique<SimulatedModem>(root_.File("peer"), hosts);
    ASSERT_TRUE(modem_->Running());
    modem_->AddLine("USR Modem");
    // What the host received is the processor's side, not the system's.
    pointOfSaleRequests_.push_back("modem-record");
    TDefaultFirstProcessor link;
    link.device = modem_->Device();
    link.phoneNumber = kFirstNumber;
    link.lineName = "USR Modem";
    PrepareDefaultFirstProcessor(link);
    TDefaultGiftProcessor gift;
    gift.device = modem_->Device();
    gift.phoneNumber = kGiftNumber;
    gift.lineName = "USR Modem";
    PrepareDefaultGiftProcessor(gift);
    TMemIniFile merchant(MapPath("C:\\TWL\\DezOri.INI"));
    merchant.WriteString("MODEM SETTINGS", "HOLDLINETIME", "0");
    merchant.WriteString("MODEM SETTINGS", "DIALATTEMPTS", "1");
    ASSERT_TRUE(merchant.UpdateFile());
    for (const char* program : {QUORLEN_KDRCOM_PATH, QUORLEN_FENNICKCOM_PATH}) {
      const pid_t registration = Start({program, "/RegServer"}, root_.File("register.out"));
      ASSERT_EQ(WaitExit(registration), 0);
    }
    training_ = false;
    StartKeyService();
    LaunchServer();
    if (Kind().type == ttGiftVoid) {
      // The redemption the void finds by its card, amount and receipt.
      WriteRequest(kMerchant + "EARLIER.QVR",
                   XmlDocument("<TRANSACTIONTYPE>GCREDEEM</TRANSACTIONTYPE>" + kGiftAccount +
                               "<AMOUNT>3.00</AMOUNT><RECEIPT>G9</RECEIPT>"));
      const std::string earlier = Answer(kMerchant + "EARLIER.QVA");
      ASSERT_NE(earlier.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << earlier << Log();
      ASSERT_TRUE(Eventually([&] { return Settled(); }, 60s)) << Log();
    }
  }
  std::size_t Calls() const override { return modem_->Details("message").size(); }
  bool Answered() const override { return Calls() == modem_->Details("reply").size(); }

  static constexpr const char* kFirstNumber = "5550100";
  static constexpr const char* kGiftNumber = "5550200";
};

TEST_P(KilledGiftCallAnswersTest, IsAnsweredOnceWithOneRowAndOneHostCall) { InEachForm(); }

INSTANTIATE_TEST_SUITE_P(EveryGiftKindAndForm, KilledGiftCallAnswersTest,
                         ::testing::ValuesIn(KillRuns(GiftKillCases())),
                         [](const ::testing::TestParamInfo<TKillRun>& info) {
                           return std::string(info.param.kind->name) + "_" + info.param.form;
                         });

// EFSNet as the card and gift processor: the simulated service answers each
// call three seconds late, as the processor does.
class KilledEfsNetCallAnswersTest : public KilledCallAnswersTest {
 protected:
  void Install() override {
    // The link servers registered, as an installation registers them.
    const auto registered = [this] {
      for (const char* program : {QUORLEN_KDRCOM_PATH, QUORLEN_FENNICKCOM_PATH}) {
        const pid_t registration = Start({program, "/RegServer"}, root_.File("register.out"));
        ASSERT_EQ(WaitExit(registration), 0);
      }
    };
    ASSERT_NO_FATAL_FAILURE(InstallEfsNet(R"({"simulate": true, "slow": 3})", registered, {}, true));
    if (Kind().earlier.empty()) return;
    WriteRequest(kMerchant + "EARLIER.QVR", XmlDocument(Kind().earlier));
    const std::string earlier = Answer(kMerchant + "EARLIER.QVA");
    ASSERT_NE(earlier.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << earlier << Log();
    ASSERT_TRUE(Eventually([&] { return Settled(); }, 60s)) << Log();
  }
  // The request's calls: a time-out reversal the start sends of a call of
  // unknown outcome is no second send of it.
  std::size_t Calls() const override {
    const std::vector<RecordedCall> calls = efsnet_->Calls();
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [](const RecordedCall& call) { return call.method != "TimeOutReversal"; }));
  }
};

TEST_P(KilledEfsNetCallAnswersTest, IsAnsweredOnceWithOneRowAndOneHostCall) { InEachForm(); }

// Each EFSNet kind in its one form.
std::vector<TKillRun> EfsNetKillRuns() {
  std::vector<TKillRun> runs;
  for (const TKillCase& kind : EfsNetKillCases()) runs.push_back({&kind, kind.comma.empty() ? "xml" : "comma"});
  return runs;
}

INSTANTIATE_TEST_SUITE_P(EveryEfsNetKind, KilledEfsNetCallAnswersTest, ::testing::ValuesIn(EfsNetKillRuns()),
                         [](const ::testing::TestParamInfo<TKillRun>& info) {
                           return std::string(info.param.kind->name) + "_" + info.param.form;
                         });

// Every kind the start's table says reaches the first processor's host has
// its case above, and none may go out unseen by it.
TEST(KilledCallKindsTest, EveryKindThatReachesTheFirstProcessorsHostHasItsCase) {
  const TLinksInUse first{};
  for (const TCardRoute& route : CardRoutes()) {
    const TCallsSeen seen = CallsSeen(route.code, first);
    if (seen == TCallsSeen::NoCall) continue;
    SCOPED_TRACE(route.handler);
    EXPECT_EQ(seen, TCallsSeen::Journalled);
    const auto& cases = KillCases();
    EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&](const TKillCase& c) { return c.type == route.code; }))
        << "kind " << route.code << " has no case";
  }
}

// Every gift kind the start's table says reaches Fennick's host has its case
// above, and none may go out unseen by it.
TEST(KilledCallKindsTest, EveryKindThatReachesTheGiftHostHasItsCase) {
  const TLinksInUse fennick{};
  for (const TGiftRoute& route : GiftRoutes()) {
    const TCallsSeen seen = CallsSeen(route.code, fennick);
    if (seen == TCallsSeen::NoCall) continue;
    SCOPED_TRACE(route.handler);
    EXPECT_EQ(seen, TCallsSeen::Journalled);
    const auto& cases = GiftKillCases();
    EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&](const TKillCase& c) { return c.type == route.code; }))
        << "kind " << route.code << " has no case";
  }
}

// Every kind the start's table says reaches EFSNet, card or gift, has its case
// above, and none may go out unseen by it.
TEST(KilledCallKindsTest, EveryKindThatReachesEfsNetHasItsCase) {
  const TLinksInUse efsnet{.efsnetCards = true, .efsnetGift = true, .efsnetKeepsCalls = true};
  std::vector<std::pair<int, const char*>> kinds;
  for (const TCardRoute& route : CardRoutes()) kinds.emplace_back(route.code, route.handler);
  for (const TGiftRoute& route : GiftRoutes()) kinds.emplace_back(route.code, route.handler);
  const auto& cases = EfsNetKillCases();
  for (const auto& [code, handler] : kinds) {
    const TCallsSeen seen = CallsSeen(code, efsnet);
    if (seen == TCallsSeen::NoCall) continue;
    SCOPED_TRACE(handler);
    EXPECT_TRUE(seen == TCallsSeen::Journalled || seen == TCallsSeen::Repeatable);
    const auto found = std::find_if(cases.begin(), cases.end(), [&](const TKillCase& c) { return c.type == code; });
    ASSERT_NE(found, cases.end()) << "kind " << code << " has no case";
    // A kind taken again reaches the service again and keeps no row; any other is sent once.
    EXPECT_EQ(found->sends, seen == TCallsSeen::Repeatable ? 2u : 1u);
  }
}

}  // namespace
}  // namespace quorlen::testing
