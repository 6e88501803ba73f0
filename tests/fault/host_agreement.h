#pragma once
// The first processor's host keeps its own record of every charge (the
// approvals it sent, tests/peers/tarnwell_host.py); the system keeps its rows.
// After a run in which the machine failed (a full disk, kills), the two must
// agree line for line: every charge the host made is one row (its approval,
// or a row of unknown outcome where the answer could not be kept), no row is
// stored twice, no row approves what the host did not charge, and no point of
// sale was told "approved" of a sale without its row, nor handed an empty
// answer file.
//
// Each sale of a run has an amount of its own, so that a charge, a row and a
// point of sale's answer are matched by their amount alone; every amount is
// even, so the host approves them all.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/efsnet/efsnet_peer.h"
#include "tests/support/tarnwell_ip_host.h"

namespace quorlen::testing {

// One approval in the host's record: the host's number of it (an item
// number, a transaction id) and its amount in cents.
struct THostCharge {
  std::string Item;
  std::int64_t Cents = 0;
};
// The first processor's approvals of card sales.
std::vector<THostCharge> HostCharges(const TarnwellIpHost& host);
// EFSNet's approved card charges.
std::vector<THostCharge> HostCharges(const EfsNetService& service);

// Where a processor's rows keep the host's number and what their approval
// code is; the type of the rows that record a time-out reversal (which take
// back a sale of unknown outcome, not a sale of their own), -1 when none.
struct TProcessorRows {
  int Processor;
  const char* ItemColumn;
  const char* Approved;
  int ReversalType = -1;
};
inline constexpr TProcessorRows kFirstProcessorRows{1, "ITEMNO", "000"};
inline constexpr TProcessorRows kEfsNetRows{2, "HOSTTRANSID", "00", 303};

// One row of a processor in the transaction database.
struct TStoredRow {
  std::string ResultCode;
  std::string Item;
  std::int64_t Cents = 0;
};
std::vector<TStoredRow> ProcessorRows(const TProcessorRows& processor = kFirstProcessorRows);
inline std::vector<TStoredRow> FirstProcessorRows() { return ProcessorRows(kFirstProcessorRows); }

// One sale of a stream as its point of sale saw it.
struct TStreamSale {
  std::string Name;
  std::int64_t Cents = 0;
  bool OverTcp = false;
  std::string Merchant;  // named over TCP when not empty
  bool Answered = false;  // an answer file taken, or a reply up to EOT
  std::string Answer;
  bool Approved() const;
};

// The sale's request (XML; over TCP it names the merchant).
std::string SaleXml(const TStreamSale& sale);

// Every way in which the host's record, the rows and the points of sale
// disagree, one text each; empty when they agree. `summary` tells the counts.
std::vector<std::string> Disagreements(const std::vector<THostCharge>& charges, const std::vector<TStoredRow>& rows,
                                       const std::vector<TStreamSale>& sales, std::string& summary,
                                       const std::string& approvedCode = "000");

// Sales streamed at the real server as a store's points of sale send them:
// two lanes that drop request files (XML, one sale each) into the merchant's
// folder, each waiting for its answer (or for the file to be gone) before the
// next, and `tcpClients` that send one sale after another over the listener. Amounts are `firstCents`, +2, +4, ...
class TSaleStream {
 public:
  // `tcpMerchant`: the merchant id a sale over TCP names (none when empty).
  TSaleStream(int port, int tcpClients, const std::string& tcpMerchant = "000000000001");
  ~TSaleStream();
  TSaleStream(const TSaleStream&) = delete;
  TSaleStream& operator=(const TSaleStream&) = delete;

  // No new sale from now on; waits until every client has its last reply.
  void StopSending();
  // After StopSending: waits until no request file of the stream is left in
  // the folder (answered, or moved aside at a start), then stops taking answers.
  bool Drain(std::chrono::milliseconds limit);
  // The sales so far (a copy).
  std::vector<TStreamSale> Sales() const;
  // The names of the request files written, which hold a card number.
  std::vector<std::string> RequestFiles() const;

 private:
  void DropFiles();
  void SendOverTcp(int client);
  TStreamSale NextSale(bool overTcp, const std::string& name);
  void Keep(const TStreamSale& sale);
  bool TakeAnswer(TStreamSale& sale) const;
  bool FileLeft(const TStreamSale& sale) const;

  const int port_;
  const std::string tcpMerchant_;
  std::int64_t nextCents_ = 1000;
  mutable std::mutex lock_;
  std::vector<TStreamSale> sales_;
  std::atomic<bool> sending_{true};
  std::atomic<bool> collecting_{true};
  std::vector<std::thread> threads_;
  std::thread files_;
};

}  // namespace quorlen::testing
