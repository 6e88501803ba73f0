/*
 * Sends sales with amounts of their own at the server, by request file and over TCP, and then
 * checks that the host's charges, the stored rows and the answers the points of sale got tell the
 * same story. One thread plays the file lanes and one thread per client plays TCP; they share the
 * list of sales and the next amount under one lock. A run stops sending first, then drains the
 * folder, and only then compares, since the sales' answers are still being filled in until the
 * drain ends. The comparison itself is a pure function over three lists, matched by amount in
 * cents.
 */
#include "tests/fault/host_agreement.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "common/base/text_helpers.h"
#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/support/pos_clients.h"
#include "tests/support/real_server.h"

namespace quorlen::testing {

namespace {

using namespace std::chrono_literals;

constexpr char kAgreementFS = 0x1C;
constexpr char kAgreementEOT = '\x04';
const std::string kStreamFolder = "C:\\Quorlen\\Transactions\\Merchant1\\";
const std::string kReceivedFolder = "C:\\pos\\received\\";

// Takes two digits at a time, so "4C31" becomes "L1"; an odd digit at the end is dropped.
std::string TextOfHex(const std::string& hex) {
  std::string text;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return text;
}

// Starts with one empty field, so a message with n separators gives n + 1 fields and empty ones
// keep their place. HostCharges relies on that, because it reads fields by position.
std::vector<std::string> AnswerFields(const std::string& message) {
  std::vector<std::string> fields(1);
  for (const char c : message) {
    if (c == kAgreementFS) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Whole units and two digits of cents: 1002 becomes "10.02", and the zero padding keeps it from
// reading "10.2". Expects an amount that is not negative.
std::string AmountOf(std::int64_t cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return text;
}

std::string CentsText(std::int64_t cents) { return AmountOf(cents) + " (" + std::to_string(cents) + ")"; }

}  // namespace

std::vector<THostCharge> HostCharges(const TarnwellIpHost& host) {
  std::vector<THostCharge> charges;
  // A card approval: "L1", "AP", batch, item, batch total, status, "Y", approval code, amount, ...
  for (const std::string& reply : host.Details("reply")) {
    const std::vector<std::string> fields = AnswerFields(TextOfHex(reply));
    // The size test comes first because field 8, the amount, is read below; shorter replies and
    // other answers are passed over. The amount is read as whole cents.
    if (fields.size() > 8 && fields[0] == "L1" && fields[1] == "AP" && fields[6] == "Y") {
      charges.push_back({fields[3], std::atoll(fields[8].c_str())});
    }
  }
  return charges;
}

std::vector<THostCharge> HostCharges(const EfsNetService& service) {
  std::vector<THostCharge> charges;
  for (const RecordedCall& call : service.Calls()) {
    if (call.method != "CreditCardCharge" || call.result != "00") continue;
    for (const auto& [name, value] : call.params) {
      std::int64_t cents = 0;
      // A call whose amount cannot be parsed adds no charge.
      if (name == "TransactionAmount" && ParseAmountToCents(value, cents)) charges.push_back({call.transaction, cents});
    }
  }
  return charges;
}

// Null columns are read as empty text, so a null AMT counts as 0 cents. The order by QVID matters
// to Disagreements, which takes the first row of an amount as the sale's row.
std::vector<TStoredRow> ProcessorRows(const TProcessorRows& processor) {
  TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
  // The server may be writing a reversal's outcome meanwhile.
  database.ExecWaiting(std::string("select ifnull(RESULTCODE, ''), ifnull(") + processor.ItemColumn +
                       ", ''), ifnull(AMT, '') from QVTRANSACTION where QVPROCESSOR = " +
                       std::to_string(processor.Processor) + " and TRANTYPE <> " +
                       std::to_string(processor.ReversalType) + " order by QVID");
  std::vector<TStoredRow> rows;
  while (database.Next()) {
    rows.push_back({database.Column(1).AsString(), database.Column(2).AsString(),
                    std::atoll(database.Column(3).AsString().c_str())});
  }
  return rows;
}

bool TStreamSale::Approved() const {
  return Answered && Answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>") != std::string::npos;
}

// Groups rows and charges by amount and compares in both directions. For a charge of 1002, an
// approved row with the same item agrees, and so does an "UNK" row; no row, another item or
// another code is a fault. An "UNK" row without a charge is no fault, since it claims nothing.
std::vector<std::string> Disagreements(const std::vector<THostCharge>& charges, const std::vector<TStoredRow>& rows,
                                       const std::vector<TStreamSale>& sales, std::string& summary,
                                       const std::string& approvedCode) {
  std::vector<std::string> faults;
  std::map<std::int64_t, std::vector<TStoredRow>> rowsOf;
  int approvedRows = 0;
  int unknownRows = 0;
  for (const TStoredRow& row : rows) {
    rowsOf[row.Cents].push_back(row);
    approvedRows += row.ResultCode == approvedCode;
    unknownRows += row.ResultCode == "UNK";
  }
  for (const auto& [cents, list] : rowsOf) {
    if (list.size() > 1) faults.push_back("the sale of " + CentsText(cents) + " has " + std::to_string(list.size()) + " rows");
  }
  std::map<std::int64_t, int> chargesOf;
  for (const THostCharge& charge : charges) {
    const std::string what = "the host's charge of " + CentsText(charge.Cents) + " (item " + charge.Item + ")";
    // Reports on the second charge exactly, so a third one of the same amount adds no further
    // text.
    if (++chargesOf[charge.Cents] == 2) faults.push_back(what + " was made twice");
    const auto found = rowsOf.find(charge.Cents);
    if (found == rowsOf.end()) {
      // Only the first row is compared; further rows of the amount have been reported above.
      faults.push_back(what + " has no row");
    } else if (const TStoredRow& row = found->second.front(); row.ResultCode == approvedCode) {
      if (row.Item != charge.Item) faults.push_back(what + " is stored as item " + row.Item);
    } else if (row.ResultCode != "UNK") {
      faults.push_back(what + " is stored with action code " + row.ResultCode);
    }
  }
  for (const TStoredRow& row : rows) {
    if (row.ResultCode == approvedCode && chargesOf.count(row.Cents) == 0) {
      faults.push_back("the row approving " + CentsText(row.Cents) + " has no charge in the host's record");
    }
  }
  int approved = 0;
  int declined = 0;
  int unanswered = 0;
  for (const TStreamSale& sale : sales) {
    // A sale without an answer is only counted: its point of sale was told nothing that could be
    // contradicted.
    if (!sale.Answered) {
      ++unanswered;
      continue;
    }
    // An empty answer is a fault and is then also counted as declined, because it holds no success
    // tag.
    if (sale.Answer.empty()) faults.push_back(sale.Name + ": an empty answer");
    if (!sale.Approved()) {
      ++declined;
      continue;
    }
    ++approved;
    const auto found = rowsOf.find(sale.Cents);
    // Stricter than the check of charges: once a point of sale was told "approved", a row of
    // unknown outcome is not enough.
    if (found == rowsOf.end() || found->second.front().ResultCode != approvedCode) {
      faults.push_back(sale.Name + ": approved " + CentsText(sale.Cents) + " without its row");
    }
  }
  summary = std::to_string(charges.size()) + " charges in the host's record; rows: " + std::to_string(approvedRows) +
            " approved, " + std::to_string(unknownRows) + " of unknown outcome, " +
            std::to_string(rows.size() - approvedRows - unknownRows) + " other; points of sale: " +
            std::to_string(sales.size()) + " sales sent, " + std::to_string(approved) + " told approved, " +
            std::to_string(declined) + " declined, " + std::to_string(unanswered) + " unanswered";
  return faults;
}

TSaleStream::TSaleStream(int port, int tcpClients, const std::string& tcpMerchant)
    : port_(port), tcpMerchant_(tcpMerchant) {
  (void)ForceDirectories(MapPath(kReceivedFolder));
  // The received folder has to exist before this thread starts, since answers are renamed into it.
  files_ = std::thread([this] { DropFiles(); });
  for (int c = 0; c < tcpClients; ++c) threads_.emplace_back([this, c] { SendOverTcp(c); });
}

// Works in any state: after StopSending there are no client threads left to join, and after Drain
// the file thread is no longer joinable. Without those calls it may wait for a client's last
// reply.
TSaleStream::~TSaleStream() {
  sending_ = false;
  collecting_ = false;
  for (std::thread& thread : threads_) thread.join();
  if (files_.joinable()) files_.join();
}

// The lock makes each amount unique across all threads: 1000, 1002, 1004 and so on. An amount is
// used up even when its sale is never sent, so gaps are normal.
TStreamSale TSaleStream::NextSale(bool overTcp, const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  TStreamSale sale;
  sale.Name = name;
  sale.OverTcp = overTcp;
  if (overTcp) sale.Merchant = tcpMerchant_;
  sale.Cents = nextCents_;
  nextCents_ += 2;
  return sale;
}

void TSaleStream::Keep(const TStreamSale& sale) {
  std::lock_guard<std::mutex> guard(lock_);
  sales_.push_back(sale);
}

// The receipt ends in a letter: stored beside digit columns, a name's digits
// would run on into a number that looks like a card's.
std::string SaleXml(const TStreamSale& sale) {
  std::string fields = "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT>"
                       "<EXPIRATION>2712</EXPIRATION><AMOUNT>" + AmountOf(sale.Cents) + "</AMOUNT><RECEIPT>" +
                       sale.Name + "R</RECEIPT><ZIP>55401</ZIP>";
  if (!sale.Merchant.empty()) fields += "<MERCHANTID>" + sale.Merchant + "</MERCHANTID><MARKETTYPE>R</MARKETTYPE>";
  return "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + fields + "</TRANSACTION></QVTRANSACTION>";
}

// One thread serves both lanes and goes on after sending has stopped, so that late answers are
// still collected until Drain ends it.
void TSaleStream::DropFiles() {
  auto next = std::chrono::steady_clock::now();
  // Counts passes, not sales: names skip numbers but never repeat.
  for (int n = 0; collecting_; ++n) {
    // Two lanes: a lane waits for its sale's answer before the next one.
    int waiting = 0;
    {
      std::lock_guard<std::mutex> guard(lock_);
      // A sale whose files are all gone without an answer no longer holds its lane.
      for (const TStreamSale& sale : sales_) waiting += !sale.OverTcp && !sale.Answered && FileLeft(sale);
    }
    if (sending_ && waiting < 2 && std::chrono::steady_clock::now() >= next) {
      const TStreamSale sale = NextSale(false, "F" + std::to_string(n));
      // Written under another name and then renamed, so the .QVR name never shows a half-written
      // request.
      const std::string hidden = MapPath(kStreamFolder + "." + sale.Name + ".QVR");
      // On a full disk the point of sale cannot write its request either: that sale was never made.
      if (WriteFileAtomic(hidden, SaleXml(sale)) &&
          std::rename(hidden.c_str(), MapPath(kStreamFolder + sale.Name + ".QVR").c_str()) == 0) {
        // The server may answer before the sale is listed; the answer file simply waits for the
        // step below.
        Keep(sale);
      } else {
        (void)::unlink(hidden.c_str());
      }
      next = std::chrono::steady_clock::now() + 60ms;
    }
    {
      // Held while the answer is read, so a copy from Sales never shows a file sale as answered
      // without its answer.
      std::lock_guard<std::mutex> guard(lock_);
      for (TStreamSale& sale : sales_) {
        if (!sale.OverTcp && !sale.Answered) sale.Answered = TakeAnswer(sale);
      }
    }
    std::this_thread::sleep_for(10ms);
  }
}

// The rename both tests for the answer and takes it away; when it fails there is none yet, and the
// next pass tries again. An empty file still counts as an answer, which Disagreements then
// reports.
bool TSaleStream::TakeAnswer(TStreamSale& sale) const {
  const std::string taken = MapPath(kReceivedFolder + sale.Name + ".QVA");
  if (std::rename(MapPath(kStreamFolder + sale.Name + ".QVA").c_str(), taken.c_str()) != 0) return false;
  (void)ReadWholeFile(taken, sale.Answer);
  return true;
}

void TSaleStream::SendOverTcp(int client) {
  for (int n = 0; sending_; ++n) {
    TStreamSale sale = NextSale(true, "T" + std::to_string(client) + "-" + std::to_string(n));
    const int fd = Connect(port_);
    if (fd < 0) {
      // Nobody listens (the server is starting): that sale was never made.
      std::this_thread::sleep_for(20ms);
      continue;
    }
    // Bounds each wait for data, so that a silent server cannot block the join in StopSending for
    // ever.
    timeval limit{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const std::string text = SaleXml(sale) + kAgreementEOT;
    // MSG_NOSIGNAL turns a connection closed by a killed server into a failed send instead of a
    // signal that would end the test. A request not sent whole is not kept as a sale.
    if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
      const std::string reply = ReadReply(fd);
      // A reply cut off before EOT leaves the sale unanswered but still kept, as the host may have
      // charged it.
      sale.Answered = !reply.empty() && reply.back() == kAgreementEOT;
      if (sale.Answered) sale.Answer = reply.substr(0, reply.size() - 1);
      Keep(sale);
    }
    ::close(fd);
    std::this_thread::sleep_for(20ms);
  }
}

void TSaleStream::StopSending() {
  sending_ = false;
  for (std::thread& thread : threads_) thread.join();
  // Joining a thread twice throws, so the list is emptied for the destructor.
  threads_.clear();
}

// An answer not yet taken counts as left too, so Drain waits for it to be collected.
bool TSaleStream::FileLeft(const TStreamSale& sale) const {
  for (const char* extension : {".QVR", ".QVHLD", ".qvh", ".QVA"}) {
    if (FileExists(MapPath(kStreamFolder + sale.Name + extension))) return true;
  }
  return false;
}

bool TSaleStream::Drain(std::chrono::milliseconds limit) {
  // The file thread must still run here, as it takes the answers being waited for. The lock is
  // taken anew for each look, which lets that thread work in between. False means the limit passed
  // with files still left.
  const bool drained = Eventually(
      [&] {
        std::lock_guard<std::mutex> guard(lock_);
        for (const TStreamSale& sale : sales_) {
          if (!sale.OverTcp && !sale.Answered && FileLeft(sale)) return false;
        }
        return true;
      },
      limit);
  collecting_ = false;
  if (files_.joinable()) files_.join();
  return drained;
}

std::vector<TStreamSale> TSaleStream::Sales() const {
  std::lock_guard<std::mutex> guard(lock_);
  return sales_;
}

std::vector<std::string> TSaleStream::RequestFiles() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string> names;
  for (const TStreamSale& sale : sales_) {
    if (!sale.OverTcp) names.push_back(sale.Name + ".QVR");
  }
  return names;
}

}  // namespace quorlen::testing
