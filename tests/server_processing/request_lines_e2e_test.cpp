// Every line of a request of several lines is a transaction of its own, end
// to end: the real QorlnSrv and KdrCom over the first processor's IP link to
// its simulated host (tests/peers/tarnwell_host.py), which answers as the
// host does: an item number of its own for every captured item, a void or
// an adjustment taken only for the item it names, a fresh approval code for
// every approval; gift cards through the real FennickCom by the simulated
// modem to the gift host (tests/peers/gift_host.py). A line of a request
// must reach the host with its own card, amount and original (the item a
// void finds, the pre-authorisation a completion names) whatever the line
// before it held or found, in each format, in both orders; and its row keeps
// what the host answered it. A fixed record is a file of its own: its lines
// are files dropped together.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "common/crypto/qv_encrypt.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/system_helpers.h"
#include "common/store/qv_database.h"
#include "common/store/reversal_notes.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"
#include "server/installation/default_installation.h"
#include "server/intake/err_line_marks.h"
#include "server/intake/replay_line_places.h"
#include "server/jobs/offline_files.h"
#include "server/processing/offline_requests.h"
#include "server/processing/unkept_replay_lines.h"
#include "tests/support/simulated_modem.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

// One line's own values: its amount, receipt and original are shared with
// no other line of the test, its card not with the line beside it.
struct TLine {
  std::string card;
  std::string amount;   // "21.04": even cents, which the host approves
  std::string receipt;
  // Of the original the line names or finds, once it was made.
  std::string item;
  std::string approval;
  std::string qvid;
};

std::string Cents(const std::string& amount) {
  std::string cents;
  for (const char c : amount) {
    if (c != '.') cents += c;
  }
  return cents.erase(0, std::min(cents.find_first_not_of('0'), cents.size() - 1));
}

std::string Track(const TLine& line) { return ";" + line.card + "=2712101?"; }

// A gift card of the line's own.
std::string GiftCard(const TLine& line) { return "603571" + line.card.substr(6); }

std::string Xml(const std::string& type, const TLine& line, const std::string& more = "") {
  return "<TRANSACTIONTYPE>" + type + "</TRANSACTIONTYPE><ACCOUNT>" + line.card +
         "</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>" + line.amount + "</AMOUNT><RECEIPT>" + line.receipt +
         "</RECEIPT><CLERK>CL</CLERK>" + more;
}

// A fixed record: blanks, the code in columns 61-62 and each value from its
// column (counted from 1); the card's expiry as the record carries it.
std::string Fixed(const std::string& code, const TLine& line, std::map<int, std::string> more = {}) {
  std::string record(256, ' ');
  record.replace(60, 2, code);
  more.emplace(37, line.card);
  more.emplace(57, "1227");
  more.emplace(64, line.amount);
  more.emplace(190, line.receipt);
  for (const auto& [column, value] : more) record.replace(static_cast<std::size_t>(column - 1), value.size(), value);
  return record;
}

std::string Debit(const std::string& type, const TLine& line, const std::string& more = "") {
  return "<TRANSACTIONTYPE>" + type + "</TRANSACTIONTYPE><AMOUNT>" + line.amount + "</AMOUNT><RECEIPT>" +
         line.receipt + "</RECEIPT><TRACK>" + Track(line) +
         "</TRACK><DEBITPIN>1234567890ABCDEF</DEBITPIN><DEBITKEY>FFFF987654321000</DEBITKEY>" + more;
}

// A fixed record of the check family: the check's account in 37-56, its
// state in 57-60, routing number in 161-169, check number in 219-233 and the
// amount in 234-242 (the card family's columns of other fields).
std::string FixedCheck(const std::string& code, const TLine& line, std::map<int, std::string> more = {}) {
  std::string record(256, ' ');
  record.replace(60, 2, code);
  more.emplace(57, "MN");
  more.emplace(219, "1001");
  more.emplace(234, line.amount);
  for (const auto& [column, value] : more) record.replace(static_cast<std::size_t>(column - 1), value.size(), value);
  return record;
}

// A check's account: the line's own digits.
std::string CheckAccount(const TLine& line) { return line.card.substr(6); }

using TBuild = std::string (*)(const TLine&);

// How a host request carries a line: the first processor's card requests
// as fields (the amount in cents), its check verifications the same without
// a card, its e-check as one text (the amount as given), the gift host's
// request by its fields.
enum class TCarried { CardFields, CheckFields, CheckText, GiftRequest };

// The routes of the first processor a kind takes: its IP link, its modem.
enum TRouteMask : unsigned { kIp = 1u, kModem = 2u, kEveryRoute = kIp | kModem };

// One kind of request and its line in each format that carries it (null:
// none does). `original`: the kind whose request makes the original each
// line names or finds, sent alone in the same format before the lines.
struct TKind {
  const char* name;
  const char* original;
  TBuild comma;
  TBuild xml;
  TBuild fixed;
  TCarried carried;      // how its host request carries it
  int namedItemField;    // the field of the host request naming the original's item; -1: none
  bool namesApproval;    // the host request carries the original's approval code
  const char* row;       // the TRANTYPE and RESULTCODE of the line's approved row
  unsigned routes = kEveryRoute;  // the first processor's routes that carry it
};

const std::vector<TKind>& Kinds() {
  static const std::vector<TKind> kinds = {
      {"sale", nullptr, [](const TLine& l) { return "C1,CL," + l.receipt + "," + l.card + ",2712," + l.amount; },
       [](const TLine& l) { return Xml("QV_SALE", l); }, [](const TLine& l) { return Fixed("01", l); },
       TCarried::CardFields, -1, false, "1/000"},
      {"return", nullptr, [](const TLine& l) { return "C3,CL," + l.receipt + "," + l.card + ",2712," + l.amount; },
       [](const TLine& l) { return Xml("QV_RETURN", l); }, [](const TLine& l) { return Fixed("02", l); },
       TCarried::CardFields, -1, false, "4/000"},
      // A force with the approval the clerk got by voice.
      {"force", nullptr,
       [](const TLine& l) { return "C5,CL," + l.receipt + "," + l.card + ",2712," + l.amount + "," + l.approval; },
       [](const TLine& l) { return Xml("QV_FORCE", l, "<ORIGINALAPPROVAL>" + l.approval + "</ORIGINALAPPROVAL>"); },
       nullptr, TCarried::CardFields, -1, true, "3/000"},
      // The void names no item: each finds its own sale's.
      {"void", "sale",
       [](const TLine& l) { return "C2,CL," + l.receipt + "," + l.card + ",2712," + l.amount + "," + l.approval; },
       [](const TLine& l) { return Xml("QV_VOID", l); },
       [](const TLine& l) { return Fixed("03", l, {{219, l.qvid}}); }, TCarried::CardFields, 9, false, "6/000"},
      {"pre-authorisation", nullptr,
       [](const TLine& l) { return "C6,CL," + l.receipt + "," + l.card + ",2712," + l.amount; },
       [](const TLine& l) { return Xml("QV_PREAUTH", l); }, [](const TLine& l) { return Fixed("04", l); },
       TCarried::CardFields, -1, false, "7/000"},
      // Each names its own pre-authorisation's approval.
      {"completion", "pre-authorisation",
       [](const TLine& l) {
         return "QV_FORCE,," + l.amount + "," + l.approval + ",," + l.card + ",2712," + l.receipt + ",CL";
       },
       [](const TLine& l) { return Xml("QV_FORCE", l, "<ORIGINALAPPROVAL>" + l.approval + "</ORIGINALAPPROVAL>"); },
       [](const TLine& l) { return Fixed("05", l, {{219, l.qvid}}); }, TCarried::CardFields, -1, true, "12/000"},
      // The comma line names its sale's item (it carries no receipt to find
      // it by); the XML one finds it.
      {"adjustment", "sale",
       [](const TLine& l) {
         return "QV_ADJUSTMENT," + l.card + ",2712," + l.amount + "," + l.amount + "," + l.item + ",N,CL";
       },
       [](const TLine& l) { return Xml("QV_ADJUSTMENT", l, "<AMOUNT2>" + l.amount + "</AMOUNT2>"); }, nullptr,
       TCarried::CardFields, 10, false, "9/000"},
      // The fixed debit sale has no cash-back column: it carries none.
      {"debit sale", nullptr,
       [](const TLine& l) {
         return "QV_DEBITSALE," + Track(l) + ",1234567890ABCDEF,FFFF987654321000," + l.amount + ",0.00,CL," +
                l.receipt;
       },
       [](const TLine& l) { return Debit("QV_DEBITSALE", l, "<CASHBACKAMOUNT>0.00</CASHBACKAMOUNT>"); },
       [](const TLine& l) {
         return Fixed("41", l, {{81, Track(l)}, {121, "FFFF987654321000"}, {170, "1234567890ABCDEF"}});
       },
       TCarried::CardFields, -1, false, "100/000"},
      {"debit return", nullptr,
       [](const TLine& l) {
         return "QV_DEBITRETURN," + Track(l) + ",1234567890ABCDEF,FFFF987654321000," + l.amount + ",CL," + l.receipt;
       },
       [](const TLine& l) { return Debit("QV_DEBITRETURN", l); },
       [](const TLine& l) {
         return Fixed("42", l, {{81, Track(l)}, {121, "FFFF987654321000"}, {170, "1234567890ABCDEF"}});
       },
       TCarried::CardFields, -1, false, "101/000"},
      // A check verified by its MICR: routing number, account and check number.
      {"check by MICR", nullptr,
       [](const TLine& l) { return "K2,CL," + l.receipt + ",091000019," + CheckAccount(l) + ",1001," + l.amount; },
       [](const TLine& l) {
         return "<TRANSACTIONTYPE>QV_MICR</TRANSACTIONTYPE><CHECKROUTINGNO>091000019</CHECKROUTINGNO>"
                "<CHECKACCOUNTNO>" + CheckAccount(l) + "</CHECKACCOUNTNO><CHECKNO>1001</CHECKNO><AMOUNT>" + l.amount +
                "</AMOUNT><RECEIPT>" + l.receipt + "</RECEIPT><CLERK>CL</CLERK>";
       },
       [](const TLine& l) { return FixedCheck("20", l, {{37, CheckAccount(l)}, {161, "091000019"}}); },
       TCarried::CheckFields, -1, false, "200/000"},
      // A check verified by the driver's licence, with a merchant id in its
      // 32 columns as a point of sale writes one.
      {"check by licence", nullptr,
       [](const TLine& l) { return "K1,CL," + l.receipt + ",MN,D1234567,19700101,1001," + l.amount; },
       [](const TLine& l) {
         return "<TRANSACTIONTYPE>QV_CHECK</TRANSACTIONTYPE><STATE>MN</STATE><DLN>D1234567</DLN><DOB>19700101</DOB>"
                "<CHECKNO>1001</CHECKNO><AMOUNT>" + l.amount + "</AMOUNT><RECEIPT>" + l.receipt +
                "</RECEIPT><CLERK>CL</CLERK>";
       },
       [](const TLine& l) {
         return FixedCheck("22", l, {{5, TDefaultInstallation{}.merchantId}, {37, "D1234567"}, {190, "19700101"}});
       },
       TCarried::CheckFields, -1, false, "200/000"},
      // The fixed record's check with the account and the licence.
      {"check by account and licence", nullptr, nullptr, nullptr,
       [](const TLine& l) {
         return FixedCheck("23", l, {{37, CheckAccount(l)}, {81, "D1234567"}, {161, "091000019"}});
       },
       TCarried::CheckFields, -1, false, "200/000"},
      // The e-check service is reached only over the IP link.
      {"e-check", nullptr, nullptr,
       [](const TLine& l) {
         return "<TRANSACTIONTYPE>ECHECK_VERIFY</TRANSACTIONTYPE><CHECKMICR>T123456789T" + l.card.substr(10) +
                "O1001</CHECKMICR><AMOUNT>" + l.amount + "</AMOUNT><SALEAMOUNT>" + l.amount +
                "</SALEAMOUNT><CLERK>CL</CLERK><CHECKTYPE>P</CHECKTYPE><CHECKENTRY>S</CHECKENTRY><CHECKNO>1001"
                "</CHECKNO><CHECKIDTYPE>D</CHECKIDTYPE><CHECKID>1234567</CHECKID><STATE>MN</STATE>";
       },
       nullptr, TCarried::CheckText, -1, false, "204/0", kIp},
      // A gift card's purchase, through FennickCom to the gift host.
      {"gift", nullptr,
       [](const TLine& l) { return "GCREDEEM," + GiftCard(l) + ",," + l.amount + "," + l.receipt + ",CL"; },
       [](const TLine& l) {
         return "<TRANSACTIONTYPE>GCREDEEM</TRANSACTIONTYPE><ACCOUNT>" + GiftCard(l) + "</ACCOUNT><AMOUNT>" + l.amount +
                "</AMOUNT><RECEIPT>" + l.receipt + "</RECEIPT><CLERK>CL</CLERK>";
       },
       nullptr, TCarried::GiftRequest, -1, false, "402/0045"},
  };
  return kinds;
}

const TKind& KindNamed(const std::string& name) {
  for (const TKind& kind : Kinds()) {
    if (name == kind.name) return kind;
  }
  throw std::out_of_range(name);
}

enum class TFormat { Comma, Xml, Fixed };

const char* FormatName(TFormat format) {
  return format == TFormat::Comma ? "Comma" : format == TFormat::Xml ? "Xml" : "Fixed";
}

TBuild BuildOf(const TKind& kind, TFormat format) {
  return format == TFormat::Comma ? kind.comma : format == TFormat::Xml ? kind.xml : kind.fixed;
}

// The text of the first element of this name in an XML answer, from `from` on.
std::string Element(const std::string& xml, const std::string& name, std::size_t from = 0) {
  const std::size_t begin = xml.find("<" + name + ">", from);
  if (begin == std::string::npos) return {};
  const std::size_t start = begin + name.size() + 2;
  return xml.substr(start, xml.find("</" + name + ">", start) - start);
}

std::vector<std::string> Split(std::string rest, char separator) {
  std::vector<std::string> fields;
  for (std::size_t at = rest.find(separator); at != std::string::npos; at = rest.find(separator)) {
    fields.push_back(rest.substr(0, at));
    rest.erase(0, at + 1);
  }
  fields.push_back(rest);
  return fields;
}

// A host request's fields after its "*02" prefix.
std::vector<std::string> HostFields(const std::string& message) {
  return Split(message.size() > 3 ? message.substr(3) : std::string(), kFS);
}

// The field at `at`; empty when there is none.
std::string FieldAt(const std::vector<std::string>& fields, int at) {
  return at >= 0 && static_cast<std::size_t>(at) < fields.size() ? fields[static_cast<std::size_t>(at)] : std::string();
}

bool HasField(const std::vector<std::string>& fields, const std::string& value) {
  for (const std::string& field : fields) {
    if (field == value) return true;
  }
  return false;
}

// Whether a host request carries the amount as its own. The gift host's
// carries it in its purchase amount field: its header names the batch's
// previous request and amount too, which the host reconciles by (another
// line's, as the protocol has it).
constexpr int kGiftAmountField = 12;
bool CarriesAmount(const TKind& kind, const std::string& request, const std::string& amount) {
  switch (kind.carried) {
    case TCarried::GiftRequest:
      return FieldAt(Split(request, kFS), kGiftAmountField).rfind(Cents(amount), 0) == 0;
    case TCarried::CheckText:
      return request.find(":" + amount + ":") != std::string::npos;
    case TCarried::CardFields:
    case TCarried::CheckFields:
      break;
  }
  return HasField(HostFields(request), Cents(amount));
}

bool ToGiftHost(const TKind& kind) { return kind.carried == TCarried::GiftRequest; }

long Number(const std::string& text) {
  try {
    return std::stol(text);
  } catch (...) {
    return -1;
  }
}

enum class TRoute { Ip, Modem };

const char* RouteName(TRoute route) { return route == TRoute::Ip ? "Ip" : "Modem"; }

class RequestLinesTest : public TWLServerTest {
 protected:
  // The first processor's route the test takes.
  virtual TRoute Route() const { return TRoute::Ip; }

  // The link's own windows and keys, before the installation.
  virtual void LinkSettings() {}

  void SetUp() override {
    TWLServerTest::SetUp();
    // The check service whose verifications go to the first processor's host.
    setupKeys_.push_back({"SETUP", "CHECKVERTYPE", "1"});
    LinkSettings();
    if (Route() == TRoute::Ip) {
      host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), hostOptions_);
      const auto keys = merchantKeys_;
      UseIpHost(host_->Port());
      merchantKeys_.insert(merchantKeys_.end(), keys.begin(), keys.end());
      Install({});
    } else {
      InstallCalls({hostOptions_});
    }
    // The store's location at the e-check service.
    TVSKKDRini merchants;
    merchants.CheckMID = "MID01";
    merchants.Save();
    // The gift cards go to the gift host by modem, which approves each
    // purchase as the host does; its record beside the root, where the
    // system stores nothing.
    testing::StopProgram(server_);
    server_ = -1;
    giftModem_ = std::make_unique<testing::SimulatedModem>(
        root_.Path() + "-gift",
        R"({"guard": 0.05, "numbers": {"5550200": [{"outcome": "connect", "host": "gift_host", "options": {}}]}})");
    ASSERT_TRUE(giftModem_->Running());
    giftModem_->AddLine("Gift Modem");
    TDefaultGiftProcessor gift;
    gift.device = giftModem_->Device();
    gift.lineName = "Gift Modem";
    PrepareDefaultGiftProcessor(gift);
    const pid_t registration = testing::Start({QUORLEN_FENNICKCOM_PATH, "/RegServer"}, root_.File("fennickcom.out"));
    ASSERT_EQ(testing::WaitExit(registration), 0);
    LaunchServer();
  }
  void TearDown() override {
    TWLServerTest::TearDown();
    giftModem_.reset();
    std::filesystem::remove_all(root_.Path() + "-gift");
  }

  // The requests a host got: the first processor's, or the gift host's.
  std::vector<std::string> HostMessages(bool gift) const {
    if (gift) return giftModem_->Details("message");
    return host_ ? host_->Details("message") : modem_->Details("message");
  }
  // The host's requests from the `from`-th on, as the host read them.
  std::vector<std::string> HostRequests(std::size_t from, bool gift = false) const {
    std::vector<std::string> requests;
    const std::vector<std::string> messages = HostMessages(gift);
    for (std::size_t i = from; i < messages.size(); ++i) requests.push_back(FromHex(messages[i]));
    return requests;
  }

  // A line's own values, none shared with any line before it in the test.
  TLine NextLine() {
    ++lines_;
    TLine line;
    line.card = lines_ % 2 == 0 ? "4111111111111111" : "5454545454545454";
    line.amount = std::to_string(20 + lines_) + "." + std::to_string(10 + 2 * (lines_ % 45));
    line.receipt = std::to_string(100 + lines_);
    line.approval = "V" + std::to_string(10000 + lines_);
    return line;
  }

  // The original the line names or finds, sent alone; the item number,
  // approval code and row id its row keeps are the line's to name or find.
  void MakeOriginal(const TKind& original, TFormat format, TLine& line) {
    ASSERT_EQ(SendLines(format, BuildOf(original, format), {line}), std::vector<bool>{true}) << Log();
    line.item = Stored("ITEMNO");
    line.approval = Stored("APPROVALCODE");
    line.qvid = Stored("QVID");
  }

  // The lines as one request in the format (the fixed format holds one
  // record a file: each is a request file of its own, all dropped at once);
  // each line's answer, in order, read as approved or not.
  std::vector<bool> SendLines(TFormat format, TBuild build, const std::vector<TLine>& lines) {
    const std::string name = "LINES" + std::to_string(++files_);
    std::vector<bool> approved;
    if (format == TFormat::Comma) {
      std::string text;
      for (const TLine& line : lines) text += build(line) + "\r\n";
      WriteRequest(kMerchant + name + ".req", text);
      const std::string answer = Answer(kMerchant + name + ".ans");
      // Every answer begins with a double quote and Y or N.
      for (const std::string& entry : Split(answer, '\n')) {
        if (entry.rfind("\"Y", 0) == 0 || entry.rfind("\"N", 0) == 0) approved.push_back(entry[1] == 'Y');
      }
      EXPECT_EQ(approved.size(), lines.size()) << answer;
    } else if (format == TFormat::Xml) {
      std::string text = "<?xml version=\"1.0\"?><QVTRANSACTION>";
      for (const TLine& line : lines) text += "<TRANSACTION>" + build(line) + "</TRANSACTION>";
      WriteRequest(kMerchant + name + ".QVR", text + "</QVTRANSACTION>");
      const std::string answer = Answer(kMerchant + name + ".QVA");
      for (std::size_t at = answer.find("<TRANSACTION>"); at != std::string::npos;
           at = answer.find("<TRANSACTION>", at + 1)) {
        approved.push_back(Element(answer, "RESULT_SUCCESS", at) == "T");
      }
    } else {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        WriteRequest(kMerchant + name + "_" + std::to_string(i) + ".inp", build(lines[i]));
      }
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string answer = Answer(kMerchant + name + "_" + std::to_string(i) + ".out");
        // Whatever happened, its record says it: never blanks alone.
        EXPECT_EQ(answer.size(), 128u) << answer;
        EXPECT_NE(answer.find_first_not_of(' '), std::string::npos) << "an answer record of blanks";
        approved.push_back(answer.rfind("CAPTURED", 0) == 0);
      }
    }
    return approved;
  }

  // Each line reached the host once, in its order, as a request of the kind
  // with its own card, amount and original and nothing of the other lines';
  // its row keeps the host's answer to it.
  void ExpectOwnRequests(const TKind& kind, const std::vector<TLine>& lines, std::size_t seen,
                         std::size_t rowsBefore) {
    const std::vector<std::string> requests = HostRequests(seen, ToGiftHost(kind));
    ASSERT_EQ(requests.size(), lines.size()) << Log();
    const std::vector<std::string> rows = ProcessorRows(
        ToGiftHost(kind) ? 3 : 1,
        "TRANTYPE || '/' || RESULTCODE || '/' || abs(AMT) || '/' || ifnull(ITEMNO, '') || '/' || "
        "ifnull(substr(ACCOUNTX, -4), '')");
    ASSERT_EQ(rows.size(), rowsBefore + lines.size()) << Log();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const TLine& line = lines[i];
      SCOPED_TRACE("line " + std::to_string(i + 1) + " of " + line.amount);
      const std::string& request = requests[i];
      const std::vector<std::string> fields = HostFields(request);
      EXPECT_TRUE(CarriesAmount(kind, request, line.amount)) << request;
      for (const TLine& other : lines) {
        if (&other == &line) continue;
        EXPECT_FALSE(CarriesAmount(kind, request, other.amount)) << request;
        if (other.card != line.card) {
          EXPECT_EQ(request.find(other.card), std::string::npos) << request;
          EXPECT_EQ(request.find(other.card.substr(8)), std::string::npos) << request;
        }
        if (kind.namesApproval) {
          EXPECT_EQ(request.find(other.approval), std::string::npos) << request;
        }
      }
      if (kind.namesApproval) {
        EXPECT_NE(request.find(line.approval), std::string::npos) << request;
      }
      if (kind.namedItemField >= 0) {
        EXPECT_EQ(Number(FieldAt(fields, kind.namedItemField)), Number(line.item)) << request;
      }
      // Its type, result, amount, item number and card.
      const std::vector<std::string> row = Split(rows[rowsBefore + i], '/');
      ASSERT_EQ(row.size(), 5u) << rows[rowsBefore + i];
      EXPECT_EQ(row[0] + "/" + row[1], kind.row) << rows[rowsBefore + i];
      EXPECT_EQ(row[2], Cents(line.amount)) << rows[rowsBefore + i];
      if (kind.namedItemField >= 0) {
        EXPECT_EQ(Number(row[3]), Number(line.item)) << rows[rowsBefore + i];
      }
      if (kind.carried == TCarried::CardFields) {
        EXPECT_EQ(row[4], line.card.substr(12)) << rows[rowsBefore + i];
      }
    }
  }

  // `count` lines of the kind in the format, in both orders: the lines of
  // each order have originals of their own, made in the order of the first.
  void RunKind(const TKind& kind, TFormat format, std::size_t count = 2) {
    const TBuild build = BuildOf(kind, format);
    if (build == nullptr) return;
    // The gift card's route is its own processor's, whichever the first
    // processor's is.
    const unsigned route = Route() == TRoute::Ip ? kIp : kModem;
    if ((kind.routes & route) == 0 || (ToGiftHost(kind) && Route() != TRoute::Ip)) return;
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + " " + FormatName(format) + (reversed ? ", last line first" : ""));
      std::vector<TLine> lines;
      for (std::size_t i = 0; i < count; ++i) lines.push_back(NextLine());
      if (kind.original != nullptr) {
        for (TLine& line : lines) MakeOriginal(KindNamed(kind.original), format, line);
      }
      if (reversed) std::reverse(lines.begin(), lines.end());
      const std::size_t seen = HostMessages(ToGiftHost(kind)).size();
      const std::size_t rowsBefore = ProcessorRows(ToGiftHost(kind) ? 3 : 1, "QVID").size();
      EXPECT_EQ(SendLines(format, build, lines), std::vector<bool>(lines.size(), true)) << Log();
      ExpectOwnRequests(kind, lines, seen, rowsBefore);
    }
  }

  // A processor's rows, one text per row of the expression.
  std::vector<std::string> ProcessorRows(int processor, const std::string& expression) {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.ExecWaiting("select " + expression + " from QVTRANSACTION where QVPROCESSOR = " +
                         std::to_string(processor) + " order by QVID");
    std::vector<std::string> rows;
    while (database.Next()) rows.push_back(database.Column(1).AsString());
    return rows;
  }

  // A till's request line, answered.
  std::string Till(const std::string& line) { return SendRequest("TILL" + std::to_string(++files_), line); }

  // The host's requests (no reversal) that carry the amount.
  std::size_t AtHost(const TLine& line) {
    std::size_t n = 0;
    for (const std::string& request : HostRequests(0)) {
      if (!IsHostReversal(request) && HasField(HostFields(request), Cents(line.amount))) ++n;
    }
    return n;
  }

  // The lines of the ".err" file, decrypted.
  std::vector<std::string> KeptLines(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
    std::vector<std::string> lines;
    const TQVEncrypt cipher;
    for (const std::string& line : Split(bytes, '\n')) {
      std::string stored = line;
      if (!stored.empty() && stored.back() == '\r') stored.pop_back();
      if (stored.empty()) continue;
      std::string plain;
      EXPECT_TRUE(cipher.TryDecryptString(stored, plain)) << stored;
      lines.push_back(plain);
    }
    return lines;
  }

  // The server ends as a kill or a power cut ends it, its link program too,
  // once it stopped at the step asked (`passes` - 1 passes of it let go first).
  void KillWhenStopped(const char* step, int passes = 1) {
    for (int pass = 1; pass <= passes; ++pass) {
      ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("QorlnSrv"); }, testing::Stretched(60s))) << Log();
      if (pass == passes) break;
      testing::AskToStopAt("QorlnSrv", step);
      ASSERT_EQ(::kill(server_, SIGCONT), 0);
    }
    ASSERT_EQ(::kill(server_, SIGKILL), 0);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
    testing::KillProgramsOfThisRoot("KdrCom");
  }

  std::string hostOptions_ = R"({"fresh_approvals": true})";
  std::unique_ptr<testing::TarnwellIpHost> host_;
  std::unique_ptr<testing::SimulatedModem> giftModem_;
  int lines_ = 0;
  int files_ = 0;
};

class RequestLinesByFormatTest : public RequestLinesTest,
                                 public ::testing::WithParamInterface<std::tuple<TFormat, TRoute>> {
 protected:
  TRoute Route() const override { return std::get<1>(GetParam()); }
  TFormat Format() const { return std::get<0>(GetParam()); }
};

// Every kind, two lines of different cards, amounts and originals, in one
// request of the format, in both orders, over each route of the first
// processor that carries it: a kind the format carries that can never
// succeed there fails it.
TEST_P(RequestLinesByFormatTest, EveryKindsLineReachesTheHostWithItsOwnValuesAndOriginal) {
  for (const TKind& kind : Kinds()) RunKind(kind, Format());
}

// Three voids of three approved sales in one request: each reaches the host
// with its own sale's item number and is approved.
TEST_P(RequestLinesByFormatTest, ThreeVoidsOfThreeSalesEachTakeBackTheirOwnSale) {
  RunKind(KindNamed("void"), Format(), 3);
}

// An owner's offline spell: three sales approved online; then, offline, the
// till voids them, returns and forces, each approved offline and kept; the
// spell's end replays the offline file as one request of several lines.
// Each line reaches the host with its own original (each void its own
// sale's item) and is approved as it would have been alone; the host's
// record and the rows agree line for line.
TEST_F(RequestLinesTest, AnOfflineSpellIsReplayedEachLineWithItsOwnOriginal) {
  const TKind& voidKind = KindNamed("void");
  std::vector<TLine> voids = {NextLine(), NextLine(), NextLine()};
  for (TLine& line : voids) MakeOriginal(KindNamed(voidKind.original), TFormat::Comma, line);
  // The store's server started offline, as it is until the owner ends the spell.
  StartAgain(true);
  const TKind& returnKind = KindNamed("return");
  const TKind& forceKind = KindNamed("force");
  struct TOfflineLine {
    const TKind* kind;
    TLine line;
  };
  std::vector<TOfflineLine> spell = {{&voidKind, voids[1]}, {&returnKind, NextLine()}, {&voidKind, voids[2]},
                                     {&forceKind, NextLine()}, {&voidKind, voids[0]}};
  const std::size_t seen = host_->Details("message").size();
  const std::size_t rowsBefore = Rows("QVID").size();
  for (const TOfflineLine& till : spell) {
    const std::string name = "TILL" + std::to_string(++files_);
    WriteRequest(kMerchant + name + ".req", till.kind->comma(till.line) + "\r\n");
    EXPECT_EQ(Answer(kMerchant + name + ".ans"), "\"YOFFLIN\"\r\n") << till.kind->name << Log();
  }
  EXPECT_EQ(host_->Details("message").size(), seen);

  // Disable, and Yes to "Process all pending Offline transactions?": the
  // offline file goes to the local transaction folder as the owner's Yes
  // moves it, and the server online takes it as a request.
  StartAgain(false, [] { ASSERT_TRUE(MoveIntoLocalTran(OfflineRequestFilePath(), "offline.req")); });
  // Its answer is read back by the server, every line approved.
  ExpectTakenBack(1);
  const std::string log = Log();
  const std::string told = "is taken back: " + std::to_string(spell.size()) + " lines, " + std::to_string(spell.size()) +
                           " approved";
  const std::size_t at = log.find(told);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_TRUE(log[at + told.size()] == '\r' || log[at + told.size()] == '\n') << log.substr(at, 200);

  const std::vector<std::string> requests = HostRequests(seen);
  ASSERT_EQ(requests.size(), spell.size()) << Log();
  const std::vector<std::string> rows =
      Rows("TRANTYPE || '/' || RESULTCODE || '/' || abs(AMT) || '/' || ifnull(ITEMNO, '')");
  ASSERT_EQ(rows.size(), rowsBefore + spell.size()) << Log();
  const std::vector<std::string> replies = host_->Details("reply");
  for (std::size_t i = 0; i < spell.size(); ++i) {
    const TOfflineLine& till = spell[i];
    SCOPED_TRACE(std::string(till.kind->name) + " of " + till.line.amount);
    const std::vector<std::string> fields = HostFields(requests[i]);
    EXPECT_TRUE(HasField(fields, Cents(till.line.amount))) << requests[i];
    if (till.kind->namedItemField >= 0) {
      EXPECT_EQ(Number(FieldAt(fields, till.kind->namedItemField)), Number(till.line.item)) << requests[i];
    }
    // The host's answer to it is its row.
    const std::vector<std::string> reply = Split(FromHex(replies[replies.size() - spell.size() + i]), kFS);
    const std::vector<std::string> row = Split(rows[rowsBefore + i], '/');
    EXPECT_EQ(FieldAt(row, 0) + "/" + FieldAt(row, 1) + "/" + FieldAt(row, 2),
              std::string(till.kind->row) + "/" + Cents(till.line.amount));
    EXPECT_EQ(Number(FieldAt(row, 3)), Number(FieldAt(reply, 3))) << rows[rowsBefore + i];
  }
}

// Three offline spells of a store, each ended by the owner and replayed
// (the server online again in between, as the offline switch leaves it):
// every replay reaches the host whole and its answer is taken back by the
// server, so the next replay of the same name is no rest of it. Sales,
// voids of an online sale and of the spell's own sale, a return,
// pre-authorisations and their completions naming OFFLIN (in the spell, and
// online after the replay), an adjustment by its sale's item: every line at
// the host once, each follow-up with its own original (a completion, not a
// new force), the host's record equal to the rows. An adjustment that names
// nothing its sale is found by is refused at once.
TEST_F(RequestLinesTest, ThreeOfflineSpellsAreEachReplayedWholeTheirAnswersTakenBack) {
  const TKind& sale = KindNamed("sale");
  std::vector<TLine> online = {NextLine(), NextLine()};
  for (TLine& line : online) MakeOriginal(sale, TFormat::Comma, line);
  const TLine& voided = online[0];
  const TLine& adjusted = online[1];
  const std::size_t seen = host_->Details("message").size();
  const std::size_t rowsBefore = Rows("QVID").size();
  const auto card = [](const char* code, const TLine& l, const std::string& more = "") {
    return std::string(code) + ",CL," + l.receipt + "," + l.card + ",2712," + l.amount + more;
  };
  int replays = 0;
  const auto spell = [&](const std::vector<std::string>& lines) {
    StartAgain(true);
    for (const std::string& line : lines) EXPECT_EQ(Till(line), "\"YOFFLIN\"\r\n") << line << Log();
    Replay(OfflineRequestFilePath());
    ExpectTakenBack(++replays);
  };

  const TLine spellSale = NextLine();
  const TLine preAuth = NextLine();
  const TLine spellReturn = NextLine();
  spell({card("C1", spellSale), card("C6", preAuth), card("C5", preAuth, ",OFFLIN"),
         card("C2", voided, "," + voided.approval), card("C3", spellReturn)});
  if (HasFatalFailure()) return;
  {
    StartAgain(true);
    EXPECT_EQ(Till("QV_ADJUSTMENT," + adjusted.card + ",2712," + adjusted.amount + "," + adjusted.amount + ",,N,CL")
                  .rfind("\"N0QV Adjustment - Unable to locate the original sale", 0),
              0u)
        << Log();
    EXPECT_FALSE(FileExists(OfflineRequestFilePath()));
  }
  spell({card("C2", spellSale, ",OFFLIN"),
         "QV_ADJUSTMENT," + adjusted.card + ",2712," + adjusted.amount + "," + adjusted.amount + "," + adjusted.item +
             ",N,CL"});
  if (HasFatalFailure()) return;
  const TLine laterPreAuth = NextLine();
  spell({card("C6", laterPreAuth), card("C1", NextLine())});
  if (HasFatalFailure()) return;
  EXPECT_EQ(Till(card("C5", laterPreAuth, ",OFFLIN")).rfind("\"Y", 0), 0u) << Log();

  const std::size_t lines = 5 + 2 + 2 + 1;
  EXPECT_EQ(host_->CountWhenAt("message", seen + lines), seen + lines) << Log();
  const std::vector<std::string> rows = Rows("TRANTYPE || '/' || RESULTCODE || '/' || ifnull(ITEMNO, '')");
  ASSERT_EQ(rows.size(), rowsBefore + lines) << Log();
  EXPECT_EQ(host_->Details("reply").size(), rows.size()) << Log();
  std::vector<std::vector<std::string>> row;
  for (std::size_t i = rowsBefore; i < rows.size(); ++i) row.push_back(Split(rows[i], '/'));
  for (std::size_t i = 0; i < row.size(); ++i) EXPECT_EQ(FieldAt(row[i], 1), "000") << i << " " << rows[rowsBefore + i];
  // The spells' rows in their order; the completions are completions (12), never forces (3).
  const char* kinds[] = {"1", "7", "12", "6", "4", "6", "9", "7", "1", "12"};
  ASSERT_EQ(row.size(), std::size(kinds));
  for (std::size_t i = 0; i < row.size(); ++i) EXPECT_EQ(FieldAt(row[i], 0), kinds[i]) << i << " " << rows[rowsBefore + i];
  // Each void with its own sale's item, the adjustment with its sale's.
  EXPECT_EQ(Number(FieldAt(row[3], 2)), Number(voided.item));
  EXPECT_EQ(Number(FieldAt(row[5], 2)), Number(FieldAt(row[0], 2)));
  EXPECT_EQ(Number(FieldAt(row[6], 2)), Number(adjusted.item));
  EXPECT_FALSE(FileExists(root_.File("Quorlen/LocalTran/offline.err"))) << Log();
}

// A replay cut by a stop: the line at the host is answered, the lines after
// it are answered not sent and wait in "LocalTran/offline.err"; the server
// started again, that file sent as the menu sends it (renamed "offline.req"
// where it lies): every line of the spell reaches the host once.
class SlowReplayTest : public RequestLinesTest {
 protected:
  SlowReplayTest() { hostOptions_ = R"({"fresh_approvals": true, "slow": 3})"; }
};

TEST_F(SlowReplayTest, ACutReplaysRestIsSentAgainFromItsErrorFileEachLineOnce) {
  std::vector<TLine> spell = {NextLine(), NextLine(), NextLine(), NextLine()};
  StartAgain(true);
  for (const TLine& line : spell) EXPECT_EQ(Till(KindNamed("sale").comma(line)), "\"YOFFLIN\"\r\n") << Log();
  Replay(OfflineRequestFilePath());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Eventually([&] { return !host_->Details("message").empty(); }, testing::Stretched(60s))) << Log();
  ASSERT_EQ(::kill(server_, SIGTERM), 0);
  ASSERT_EQ(testing::WaitExit(server_, testing::Stretched(60s)), 0) << Log();
  server_ = -1;
  ExpectTakenBack(1);
  const std::size_t sent = host_->Details("message").size();
  ASSERT_LT(sent, spell.size()) << Log();
  const std::string kept = root_.File("Quorlen/LocalTran/offline.err");
  ASSERT_TRUE(FileExists(kept)) << Log();

  LaunchServer();
  ASSERT_EQ(::rename(kept.c_str(), root_.File("Quorlen/LocalTran/offline.req").c_str()), 0);
  ExpectTakenBack(2);
  EXPECT_EQ(host_->CountWhenAt("message", spell.size(), testing::Stretched(60s)), spell.size()) << Log();
  const std::vector<std::string> requests = HostRequests(0);
  for (const TLine& line : spell) {
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [&](const std::string& r) { return HasField(HostFields(r), Cents(line.amount)); }),
              1)
        << line.amount;
  }
  EXPECT_EQ(Rows("QVID").size(), spell.size()) << Log();
  EXPECT_FALSE(FileExists(kept)) << Log();
}

// A replay whose first sale the host holds (its "gate") past the link's
// time-out: the sale is of unknown outcome, its reversal goes; then the
// host answers both, the sale's approval arriving late on the connection
// KdrCom gave up. The approval is recorded on the sale's row, as any late
// answer is, and the row ends reversed; the replay's answer was taken back.
class GatedReplayTest : public RequestLinesTest {
 protected:
  GatedReplayTest() {
    gate_ = root_.File("host-gate");
    hostOptions_ = R"({"fresh_approvals": true, "slow": 120, "gate": ")" + gate_ + R"("})";
  }
  // KdrCom's call ends within seconds; its read of the host goes on longer,
  // so the late approval is read.
  void LinkSettings() override {
    ASSERT_TRUE(WriteFileAtomic(gate_, "1000"));
    ::setenv(kLinkWindowsVariable, "carrier=2000,enq=300,frame=3000,deadline=1000,overhead=200", 1);
    merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "60000");
  }
  std::string gate_;
};

TEST_F(GatedReplayTest, ALateApprovalOfAReplayedLineIsRecordedOnItsRow) {
  const std::vector<TLine> spell = {NextLine(), NextLine()};
  StartAgain(true);
  for (const TLine& line : spell) EXPECT_EQ(Till(KindNamed("sale").comma(line)), "\"YOFFLIN\"\r\n") << Log();
  // The host holds from the next request on: the replay's first sale.
  const std::size_t seen = host_->Details("message").size();
  ASSERT_TRUE(WriteFileAtomic(gate_, std::to_string(seen)));
  Replay(OfflineRequestFilePath());
  if (HasFatalFailure()) return;
  // The sale and its reversal at the host, neither answered yet.
  ASSERT_TRUE(Eventually([&] { return host_->Details("message").size() >= seen + 2; }, testing::Stretched(120s)))
      << Log();
  ASSERT_TRUE(WriteFileAtomic(gate_, "1000"));
  ExpectTakenBack(1);
  const std::string cents = Cents(spell[0].amount);
  const auto row = [&] {
    for (const std::string& r : Rows("AMT || '|' || DESCRIPTION")) {
      if (r.rfind(cents + "|", 0) == 0) return r;
    }
    return std::string();
  };
  ASSERT_TRUE(Eventually([&] { return row().find("host approved late (") != std::string::npos; },
                         testing::Stretched(120s)))
      << row() << Log();
  // Taken back in the end, whichever answer came first.
  ASSERT_TRUE(Eventually([&] { return row().ends_with(ReversedNote()); }, testing::Stretched(120s))) << row() << Log();
  EXPECT_EQ(AtHost(spell[0]), 1u) << Log();
  EXPECT_EQ(AtHost(spell[1]), 1u) << Log();
}

// A replay whose first line the host takes and answers only after the
// link's time-out (its outcome unknown), and a stop that cuts the lines
// after it (never sent). The lines never sent wait in
// "LocalTran/offline.err"; the first stays with its row of unknown outcome,
// named to the owner, and is no line of that file. Sent again the menu's way
// (File, "Process Offline Transaction File...", the ".err" file renamed
// "offline.req" where it lies), every line of the spell is at the host once.
class UnknownReplayLineTest : public RequestLinesTest,
                              public ::testing::WithParamInterface<std::tuple<const char*, TRoute>> {
 protected:
  UnknownReplayLineTest() { hostOptions_ = R"({"fresh_approvals": true, "slow": 25, "slow_first": 1})"; }
  TRoute Route() const override { return std::get<1>(GetParam()); }
  // The link gives the slow host up in seconds, with a margin for a loaded
  // machine in which the test sees the request at the host and asks the stop.
  void LinkSettings() override {
    if (Route() == TRoute::Modem) {
      ::setenv(kLinkWindowsVariable, "carrier=10000,enq=5000,overhead=15000,frame=1500,deadline=1500", 1);
    } else {
      merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "15000");
    }
  }

};

TEST_P(UnknownReplayLineTest, IsNeverSentAgainByTheMenusWayEveryLineAtTheHostOnce) {
  const TKind& kind = KindNamed(std::get<0>(GetParam()));
  const std::vector<TLine> spell = {NextLine(), NextLine(), NextLine()};
  StartAgain(true);
  for (const TLine& line : spell) EXPECT_EQ(Till(kind.comma(line)), "\"YOFFLIN\"\r\n") << Log();
  Replay(OfflineRequestFilePath());
  if (HasFatalFailure()) return;
  // The first line is with the host, which answers it long after the link's time-out.
  ASSERT_TRUE(Eventually([&] { return AtHost(spell[0]) == 1; }, testing::Stretched(60s))) << Log();
  ASSERT_EQ(::kill(server_, SIGTERM), 0);
  ASSERT_EQ(testing::WaitExit(server_, testing::Stretched(120s)), 0) << Log();
  server_ = -1;
  ExpectTakenBack(1);
  ASSERT_EQ(AtHost(spell[1]) + AtHost(spell[2]), 0u) << "the stop came after the time-out " << Log();
  const std::vector<std::string> rows = Rows("RESULTCODE || '/' || abs(AMT)");
  EXPECT_NE(std::find(rows.begin(), rows.end(), "UNK/" + Cents(spell[0].amount)), rows.end()) << Log();
  // A sale over IP is reversed at once, the host approving the reversal: it
  // moved no money, and may go again; any other line's outcome stays unknown.
  const bool takenBack = Route() == TRoute::Ip && std::string(kind.name) == "sale";

  // Only the lines the host never acted on are kept to be sent again, and the take-back says where each went.
  const std::string kept = root_.File("Quorlen/LocalTran/offline.err");
  std::vector<std::string> toSendAgain = {kind.comma(spell[1]), kind.comma(spell[2])};
  if (takenBack) toSendAgain.insert(toSendAgain.begin(), kind.comma(spell[0]));
  EXPECT_EQ(KeptLines(kept), toSendAgain) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("3 lines, 0 approved, " + std::to_string(toSendAgain.size()) +
                     " not approved (2 of them not sent), kept in " + kept),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(", 1 of unknown outcome, not kept to be sent again") != std::string::npos, !takenBack) << log;
  EXPECT_EQ(log.find("Offline replay ") != std::string::npos, !takenBack) << log;
  // Named with its card masked, never in clear.
  EXPECT_EQ(log.find(spell[0].card), std::string::npos) << log;

  LaunchServer();
  std::string resent = kept;
  ASSERT_TRUE(PrepareOfflineFileName(resent));
  ExpectTakenBack(2);
  // Each customer's line is charged once: the one taken back went again.
  EXPECT_EQ(AtHost(spell[0]), takenBack ? 2u : 1u) << Log();
  for (const TLine& line : {spell[1], spell[2]}) EXPECT_EQ(AtHost(line), 1u) << line.amount << " " << Log();
  EXPECT_FALSE(FileExists(kept)) << Log();
}

// A replay whose ".err" file cannot be written (a folder stands in its name,
// as a disk that refuses the write would): the line the host declined stops
// the replay before the next line goes; that line and the lines never sent
// are put back in the offline file, where File, "Process Offline Transaction
// File..." finds them, and the take-back says the ".err" file holds none.
TEST_F(RequestLinesTest, ALineItsErrFileCannotTakeStopsTheReplayTheLinesKeptInTheOfflineFile) {
  TLine declined = NextLine();
  declined.amount = "21.13";  // odd cents: the host declines the sale
  const std::vector<TLine> spell = {declined, NextLine(), NextLine()};
  StartAgain(true);
  for (const TLine& line : spell) EXPECT_EQ(Till(KindNamed("sale").comma(line)), "\"YOFFLIN\"\r\n") << Log();
  const std::string kept = root_.File("Quorlen/LocalTran/offline.err");
  std::filesystem::create_directories(kept);
  Replay(OfflineRequestFilePath());
  if (HasFatalFailure()) return;
  ExpectTakenBack(1);
  EXPECT_EQ(AtHost(spell[0]), 1u) << Log();
  EXPECT_EQ(AtHost(spell[1]) + AtHost(spell[2]), 0u) << Log();
  std::vector<std::string> waiting;
  EXPECT_TRUE(ReadOfflineRequestLines(waiting));
  std::vector<std::string> lines;
  for (const TLine& line : spell) lines.push_back(KindNamed("sale").comma(line));
  EXPECT_EQ(waiting, lines) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("3 lines of " + root_.File("Quorlen/LocalTran/offline.req") +
                     " (an offline replay) could not be kept in its .err file"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("3 of them are put back in " + OfflineRequestFilePath()), std::string::npos) << log;
  EXPECT_NE(log.find("3 not approved (2 of them not sent), of which " + kept + " holds only 0 lines"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("kept in " + kept), std::string::npos) << log;
}

// A replay whose first line the host declines, killed at each instant of
// keeping that line in "LocalTran/offline.err" before its answer was
// journalled, and the start that answers it again from its row killed too
// at each line it keeps: the file holds each line of the spell once (the
// declined one and the two never sent), so that sent again the menu's way
// each sale is at the host once more, never twice.
TEST_F(RequestLinesTest, AReplayKilledWhileKeepingALineKeepsEachLineOnceInItsErrFile) {
  const std::string kept = root_.File("Quorlen/LocalTran/offline.err");
  const std::string replay = root_.File("Quorlen/LocalTran/offline.req");
  struct TCut {
    const char* step;  // where the replay is killed, at its first line
    int startKilledAt;  // the start killed at the n-th line it keeps (0: not)
  };
  const TCut cuts[] = {{kStepErrLineMarked, 0},   {kStepReplayLinePlaced, 0}, {kStepReplayLinePlaced, 1},
                       {kStepReplayLinePlaced, 2}, {kStepErrLineMarked, 3}};
  int takenBack = 0;
  for (const TCut& cut : cuts) {
    SCOPED_TRACE(std::string(cut.step) + ", the start killed at line " + std::to_string(cut.startKilledAt));
    TLine declined = NextLine();
    declined.amount = std::to_string(30 + takenBack) + ".13";  // odd cents: the host declines the sale
    const std::vector<TLine> spell = {declined, NextLine(), NextLine()};
    std::vector<std::string> lines;
    for (const TLine& line : spell) lines.push_back(KindNamed("sale").comma(line));
    StartAgain(true);
    for (const std::string& line : lines) EXPECT_EQ(Till(line), "\"YOFFLIN\"\r\n") << Log();
    testing::AskToStopAt("QorlnSrv", cut.step);
    Replay(OfflineRequestFilePath());
    if (HasFatalFailure()) return;
    KillWhenStopped(cut.step);
    if (HasFatalFailure()) return;
    if (cut.startKilledAt > 0) {
      testing::AskToStopAt("QorlnSrv", cut.step);
      LaunchServer(false);
      KillWhenStopped(cut.step, cut.startKilledAt);
      if (HasFatalFailure()) return;
    }
    LaunchServer();
    ExpectTakenBack(++takenBack);
    EXPECT_EQ(KeptLines(kept), lines) << Log();
    EXPECT_EQ(AtHost(spell[0]), 1u) << Log();
    EXPECT_EQ(AtHost(spell[1]) + AtHost(spell[2]), 0u) << Log();
    // The owner's way: the kept file sent again where it lies.
    ASSERT_EQ(::rename(kept.c_str(), replay.c_str()), 0) << Log();
    ExpectTakenBack(++takenBack);
    EXPECT_EQ(AtHost(spell[0]), 2u) << Log();
    for (const TLine& line : {spell[1], spell[2]}) EXPECT_EQ(AtHost(line), 1u) << line.amount << " " << Log();
    EXPECT_EQ(KeptLines(kept), std::vector<std::string>{lines[0]}) << Log();
    std::filesystem::remove(kept);
  }
}

// A replay killed once its first line was answered, restarted while its
// ".err" file cannot be written (a folder stands in its name): the lines the
// start answers not sent are put back in the offline file, never dropped.
TEST_F(RequestLinesTest, LinesTheStartCannotKeepInTheErrFileGoBackToTheOfflineFile) {
  const std::vector<TLine> spell = {NextLine(), NextLine(), NextLine()};
  std::vector<std::string> lines;
  for (const TLine& line : spell) lines.push_back(KindNamed("sale").comma(line));
  StartAgain(true);
  for (const std::string& line : lines) EXPECT_EQ(Till(line), "\"YOFFLIN\"\r\n") << Log();
  testing::AskToStopAt("QorlnSrv", kStepLineJournalled);
  Replay(OfflineRequestFilePath());
  if (HasFatalFailure()) return;
  KillWhenStopped(kStepLineJournalled);
  if (HasFatalFailure()) return;
  const std::string kept = root_.File("Quorlen/LocalTran/offline.err");
  std::filesystem::create_directories(kept);
  LaunchServer();
  ExpectTakenBack(1);
  EXPECT_EQ(AtHost(spell[0]), 1u) << Log();
  std::vector<std::string> waiting;
  EXPECT_TRUE(ReadOfflineRequestLines(waiting));
  EXPECT_EQ(waiting, (std::vector<std::string>{lines[1], lines[2]})) << Log();
  EXPECT_NE(Log().find("2 of them are put back in " + OfflineRequestFilePath()), std::string::npos) << Log();
}

// A replay whose first line the host declines, run while neither its ".err"
// file nor the offline file can be written (a folder stands in each name, as
// a full disk refuses the write): its lines are never dropped. The replay
// stops before the next line goes and stays held, those lines unanswered,
// which the trace, the audit and the next start say; once there is room,
// the next start (or the owner's next processing of an offline file) answers
// and keeps each line once, whatever kill cut the replay or that start. Sent
// again the menu's way, each sale is at the host once more, never twice.
TEST_F(RequestLinesTest, LinesNoFileCanKeepHoldTheReplayUntilThereIsRoomEachLineOnce) {
  const std::string kept = root_.File("Quorlen/LocalTran/offline.err");
  const std::string replay = root_.File("Quorlen/LocalTran/offline.req");
  const std::string hold = root_.File("Quorlen/LocalTran/offline.hld");
  struct TRoomCase {
    const char* name;
    const char* replayKilledAt;  // the replay killed at this step of its first line (null: not)
    bool startWithoutRoom;       // a start before there is room again
    const char* roomStartKilledAt;  // the start with room killed at this step of its second line (null: not)
    bool byNextReplay;           // room comes back and the owner processes the next spell
  };
  const TRoomCase cases[] = {
      {"held, then the next start", nullptr, true, nullptr, false},
      {"killed as its declined line found no place", kStepReplayLinePlaced, false, nullptr, false},
      {"the start with room killed as it keeps the second line", nullptr, false, kStepErrLineMarked, false},
      {"held, then the next processing of an offline file", nullptr, false, nullptr, true},
  };
  int takenBack = 0;
  for (const TRoomCase& room : cases) {
    SCOPED_TRACE(room.name);
    TLine declined = NextLine();
    declined.amount = std::to_string(40 + takenBack) + ".13";  // odd cents: the host declines the sale
    const std::vector<TLine> spell = {declined, NextLine(), NextLine()};
    std::vector<std::string> lines;
    for (const TLine& line : spell) lines.push_back(KindNamed("sale").comma(line));
    StartAgain(true);
    for (const std::string& line : lines) EXPECT_EQ(Till(line), "\"YOFFLIN\"\r\n") << Log();
    // No room where the lines are kept: each name taken by a folder.
    const auto noRoom = [&] {
      std::filesystem::create_directories(kept);
      std::filesystem::create_directories(OfflineRequestFilePath());
    };
    const auto roomAgain = [&] {
      std::filesystem::remove(kept);
      std::filesystem::remove(OfflineRequestFilePath());
    };
    if (room.replayKilledAt != nullptr) testing::AskToStopAt("QorlnSrv", room.replayKilledAt);
    const std::size_t replayed = Log().size();
    StartAgain(false, [&] {
      ASSERT_EQ(::rename(OfflineRequestFilePath().c_str(), replay.c_str()), 0);
      noRoom();
    });
    if (HasFatalFailure()) return;
    if (room.replayKilledAt != nullptr) {
      KillWhenStopped(room.replayKilledAt);
      if (HasFatalFailure()) return;
    } else {
      const std::string said = "3 lines of " + replay + " (an offline replay) could not be kept in its .err file nor in";
      ASSERT_TRUE(Eventually([&] { return Log().find(said, replayed) != std::string::npos; }, testing::Stretched(60s)))
          << Log();
      EXPECT_TRUE(FileExists(hold)) << Log();
      EXPECT_FALSE(FileExists(root_.File("Quorlen/LocalTran/offline.ans"))) << Log();
    }
    EXPECT_EQ(AtHost(spell[0]), 1u) << Log();
    EXPECT_EQ(AtHost(spell[1]) + AtHost(spell[2]), 0u) << Log();
    if (room.startWithoutRoom) {
      const std::size_t before = Log().size();
      StartAgain(false);
      // The start says where they wait, and they stay there.
      ASSERT_TRUE(Eventually([&] { return Log().find("3 lines held in " + hold, before) != std::string::npos; },
                             testing::Stretched(60s)))
          << Log().substr(before);
      EXPECT_NE(Log().find("stays held: 3 of its 3 lines could not be kept anywhere", before), std::string::npos)
          << Log().substr(before);
      EXPECT_TRUE(FileExists(hold));
    }
    if (room.roomStartKilledAt != nullptr) {
      testing::StopProgram(server_);
      server_ = -1;
      roomAgain();
      testing::AskToStopAt("QorlnSrv", room.roomStartKilledAt);
      LaunchServer(false);
      KillWhenStopped(room.roomStartKilledAt, 2);
      if (HasFatalFailure()) return;
    }
    if (room.byNextReplay) {
      // The owner's Yes to the next spell, as it moves the offline file: the
      // held replay is finished first, then the spell goes in its place.
      const TLine later = NextLine();
      StartAgain(false, [&] {
        roomAgain();
        AppendOfflineRequestLine(KindNamed("sale").comma(later));
        ASSERT_TRUE(MoveIntoLocalTran(OfflineRequestFilePath(), "offline.req"));
        EXPECT_FALSE(FileExists(hold));
        EXPECT_EQ(KeptLines(kept), lines);
      });
      ExpectTakenBack(++takenBack);
      EXPECT_EQ(AtHost(later), 1u) << Log();
    } else {
      const std::size_t before = Log().size();
      StartAgain(false, [&] { roomAgain(); });
      ExpectTakenBack(++takenBack);
      EXPECT_NE(Log().find("3 lines, 0 approved, 3 not approved (2 of them not sent), kept in " + kept, before),
                std::string::npos)
          << Log();
    }
    EXPECT_FALSE(FileExists(hold)) << Log();
    EXPECT_EQ(KeptLines(kept), lines) << Log();
    EXPECT_EQ(AtHost(spell[0]), 1u) << Log();
    EXPECT_EQ(AtHost(spell[1]) + AtHost(spell[2]), 0u) << Log();
    // The owner's way: the kept file sent again where it lies.
    ASSERT_EQ(::rename(kept.c_str(), replay.c_str()), 0) << Log();
    ExpectTakenBack(++takenBack);
    EXPECT_EQ(AtHost(spell[0]), 2u) << Log();
    for (const TLine& line : {spell[1], spell[2]}) EXPECT_EQ(AtHost(line), 1u) << line.amount << " " << Log();
    std::filesystem::remove(kept);
  }
}

// A replay whose first line the host answers only after the link's time-out
// (its outcome unknown), killed once that line is placed and before its
// answer is journalled: the start answers it from its row, which keeps it
// out of the ".err" file as the running replay does (unless its reversal
// took it back); the file holds only the lines the host never acted on.
TEST_P(UnknownReplayLineTest, KilledOnceTheLineIsPlacedIsKeptOutOfTheErrFileByTheStart) {
  const TKind& kind = KindNamed(std::get<0>(GetParam()));
  const std::vector<TLine> spell = {NextLine(), NextLine(), NextLine()};
  StartAgain(true);
  for (const TLine& line : spell) EXPECT_EQ(Till(kind.comma(line)), "\"YOFFLIN\"\r\n") << Log();
  testing::AskToStopAt("QorlnSrv", kStepReplayLinePlaced);
  Replay(OfflineRequestFilePath());
  if (HasFatalFailure()) return;
  KillWhenStopped(kStepReplayLinePlaced);
  if (HasFatalFailure()) return;
  ASSERT_EQ(AtHost(spell[0]), 1u) << Log();
  LaunchServer();
  ExpectTakenBack(1);
  const bool takenBack = Route() == TRoute::Ip && std::string(kind.name) == "sale";
  const std::string kept = root_.File("Quorlen/LocalTran/offline.err");
  std::vector<std::string> toSendAgain = {kind.comma(spell[1]), kind.comma(spell[2])};
  if (takenBack) toSendAgain.insert(toSendAgain.begin(), kind.comma(spell[0]));
  EXPECT_EQ(KeptLines(kept), toSendAgain) << Log();
  // A sale whose reversal the killed run saw approved was kept then, and is
  // counted there, whatever the start finds of its row's reversal (due once
  // more when KdrCom was killed while the host could still approve it late).
  const std::string log = Log();
  EXPECT_NE(log.find("3 lines, 0 approved, " + std::to_string(toSendAgain.size()) +
                     " not approved (2 of them not sent), kept in " + kept),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(", 1 of unknown outcome, not kept to be sent again") != std::string::npos, !takenBack) << log;
  std::string resent = kept;
  ASSERT_TRUE(PrepareOfflineFileName(resent));
  ExpectTakenBack(2);
  EXPECT_EQ(AtHost(spell[0]), takenBack ? 2u : 1u) << Log();
  for (const TLine& line : {spell[1], spell[2]}) EXPECT_EQ(AtHost(line), 1u) << line.amount << " " << Log();
}

INSTANTIATE_TEST_SUITE_P(Routes, UnknownReplayLineTest,
                         ::testing::Combine(::testing::Values("sale", "return"),
                                            ::testing::Values(TRoute::Ip, TRoute::Modem)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, TRoute>>& info) {
                           return std::string(std::get<0>(info.param)) + RouteName(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Formats, RequestLinesByFormatTest,
                         ::testing::Combine(::testing::Values(TFormat::Comma, TFormat::Xml, TFormat::Fixed),
                                            ::testing::Values(TRoute::Ip, TRoute::Modem)),
                         [](const ::testing::TestParamInfo<std::tuple<TFormat, TRoute>>& info) {
                           return std::string(FormatName(std::get<0>(info.param))) + RouteName(std::get<1>(info.param));
                         });

}  // namespace
// A replay whose ".err" file has no room (a folder stands in its name) puts
// the lines it cannot keep there into the offline file, then journals their
// answers. Killed at each instant around that write (the replay's, or that
// of the start answering the lines again while there is still no room) and
// restarted with room, every line ends in exactly one of the two files; sent again the
// owner's way (both files), each sale is at the host once more, never twice.
TEST_F(RequestLinesTest, LinesPutInTheOfflineFileStandInNoOtherFileWhateverTheKill) {
  const std::string kept = root_.File("Quorlen/LocalTran/offline.err");
  const std::string replay = root_.File("Quorlen/LocalTran/offline.req");
  const std::string note = (std::filesystem::path(OfflineRequestFilePath()).parent_path() / "Offline.unkept").string();
  struct TKillCase {
    const char* step;            // the replay killed there
    const char* startKilledAt;   // then a start, the ".err" file still without room, killed there (null: none)
    bool inOfflineFile;          // where the start with room leaves the lines: the offline file, or the ".err" file
  };
  const TKillCase cases[] = {
      {kStepReplayLinePlaced, nullptr, false},  // before the note
      {kStepUnkeptLinesNoted, nullptr, false},  // noted, the offline file not yet written
      {kStepUnkeptLinesKept, nullptr, true},    // in the offline file, the answers not yet journalled
      {kStepLineJournalled, nullptr, true},     // the answers journalled
      // The start that answers the lines again puts them in the offline file itself.
      {kStepReplayLinePlaced, kStepUnkeptLinesNoted, false},
      {kStepReplayLinePlaced, kStepUnkeptLinesKept, true},
  };
  int takenBack = 0;
  for (const TKillCase& cut : cases) {
    SCOPED_TRACE(std::string(cut.step) + ", the start killed at " + (cut.startKilledAt ? cut.startKilledAt : "none"));
    TLine declined = NextLine();
    declined.amount = std::to_string(50 + takenBack) + ".13";  // odd cents: the host declines the sale
    const std::vector<TLine> spell = {declined, NextLine(), NextLine()};
    std::vector<std::string> lines;
    for (const TLine& line : spell) lines.push_back(KindNamed("sale").comma(line));
    StartAgain(true);
    for (const std::string& line : lines) EXPECT_EQ(Till(line), "\"YOFFLIN\"\r\n") << Log();
    testing::AskToStopAt("QorlnSrv", cut.step);
    StartAgain(false, [&] {
      ASSERT_EQ(::rename(OfflineRequestFilePath().c_str(), replay.c_str()), 0);
      std::filesystem::create_directories(kept);
    });
    if (HasFatalFailure()) return;
    KillWhenStopped(cut.step);
    if (HasFatalFailure()) return;
    if (cut.startKilledAt != nullptr) {
      testing::AskToStopAt("QorlnSrv", cut.startKilledAt);
      LaunchServer(false);
      KillWhenStopped(cut.startKilledAt);
      if (HasFatalFailure()) return;
    }
    StartAgain(false, [&] { std::filesystem::remove(kept); });
    ExpectTakenBack(++takenBack);
    std::vector<std::string> waiting;
    if (FileExists(OfflineRequestFilePath())) EXPECT_TRUE(ReadOfflineRequestLines(waiting));
    const std::vector<std::string> inErr = FileExists(kept) ? KeptLines(kept) : std::vector<std::string>();
    EXPECT_EQ(waiting, cut.inOfflineFile ? lines : std::vector<std::string>()) << Log();
    EXPECT_EQ(inErr, cut.inOfflineFile ? std::vector<std::string>() : lines) << Log();
    EXPECT_FALSE(FileExists(note)) << Log();
    EXPECT_EQ(AtHost(spell[0]), 1u) << Log();
    EXPECT_EQ(AtHost(spell[1]) + AtHost(spell[2]), 0u) << Log();
    // The owner's way: the kept file sent again where it lies, and the
    // offline file processed.
    if (!inErr.empty()) {
      ASSERT_EQ(::rename(kept.c_str(), replay.c_str()), 0) << Log();
      ExpectTakenBack(++takenBack);
    }
    if (!waiting.empty()) {
      StartAgain(false, [] { ASSERT_TRUE(MoveIntoLocalTran(OfflineRequestFilePath(), "offline.req")); });
      ExpectTakenBack(++takenBack);
    }
    EXPECT_EQ(AtHost(spell[0]), 2u) << Log();
    for (const TLine& line : {spell[1], spell[2]}) EXPECT_EQ(AtHost(line), 1u) << line.amount << " " << Log();
    std::filesystem::remove(kept);
  }
}

}  // namespace quorlen
