#pragma once
// The gift-card detail rows: the stored transactions of the gift-card
// processor (QVPROCESSOR 3) of a date range, one row per transaction, each row
// 20 texts in the order of the gift detail data packet. The gift-card links
// walk them to find an item to void and to total a batch; the gift reports
// show, sort and print them.
//
// Gift account numbers are card data: the rows hold them in full (the gift
// void page needs them), and every output masks them.
#include <array>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace quorlen {

// Positions of a row's texts; the names are the attributes of the data packet.
enum TGCDetailText {
  gcCARDTYPE = 0,   // always empty from the database
  gcREQTYPE,        // the transaction type's caption
  gcINPUTTYPE,      // the entry's name: "Keyed", "Swiped", "N/A"
  gcRESPONSECODE,
  gcBATCHNUM,
  gcBATCHREFNUM,    // the item number
  gcTRANSID,        // the gift host's transaction id
  gcCOMMENT,
  gcACCOUNT,        // decrypted; sixteen '0' when it did not decrypt cleanly
  gcACCOUNTEXP,
  gcAMOUNT,         // whole cents
  gcPREVBALANCE,    // whole cents
  gcCURRBALANCE,    // whole cents
  gcDATE,           // "YYYYMMDD" of the host's date and time
  gcTIME,           // "hhnnss"
  gcREGISTER,
  gcSALESPERSON,
  gcCUSTOMCLERK,    // clerk as the point of sale sent it
  gcCUSTOMRECEIPT,  // receipt as the point of sale sent it
  gcCUSTOMREGISTER, // register as the point of sale sent it
  gcTextCount
};

struct TReportGCDetailRow {
  int RowNumber = 0;  // position in load order: from 1 from the database, from 0 from a server answer
  std::array<std::string, gcTextCount> Texts;
};

using TGCDetailTexts = std::array<std::string, gcTextCount>;

// A gift row whose outcome nobody knows (response code "UNK"), as its state
// reads (unknown_outcome_row.h). Its amount is no amount the host approved:
// it is shown apart from the approved amounts (GiftUnknownPennies), never in
// their column, and it is dated by the local time it was made.
bool IsUnknownOutcomeGiftRow(const TGCDetailTexts& texts);
// The two amount cells as shown ("$12.34"): the amount, blank for a row of
// unknown outcome, and the unknown amount, blank for every other row.
std::string GiftApprovedPennies(const TGCDetailTexts& texts);
std::string GiftUnknownPennies(const TGCDetailTexts& texts);
// A balance cell (gcPREVBALANCE, gcCURRBALANCE) as shown: blank for a row of
// unknown outcome, whose balance no host told.
std::string GiftBalancePennies(const TGCDetailTexts& texts, TGCDetailText balance);
// The comment a grid or printout shows: the row's own, or for a row of
// unknown outcome the short name of its state (its long description would
// widen the column past the page).
std::string GiftCommentText(const TGCDetailTexts& texts);

// The three keys of one sort: row texts, -1 for none.
struct TGCDetailSortKeys {
  std::array<int, 3> Texts{-1, -1, -1};
};

// Rows compared on the keys (amounts and batch numbers as cents, the other
// texts as texts); with no first key, by row number alone. -1, 0 or 1.
int CompareGCDetailRows(const TReportGCDetailRow& a, const TReportGCDetailRow& b, const TGCDetailSortKeys& keys);
// Two amount texts as whole numbers: empty is 0, a trailing '-' makes the
// value negative, a trailing '+' is dropped, and a text that is no 32-bit
// integer ("12.50" too) counts 0. -1, 0 or 1.
int CompareCentsText(const std::string& a, const std::string& b);

// The row cursor: a copy of the texts of the row asked for last.
class TReportGCDetailItemsColumn {
 public:
  void Fill(const TReportGCDetailRow& row) { Texts = row.Texts; }
  void Clear() { Texts = {}; }
  const std::string& operator[](TGCDetailText i) const { return Texts[i]; }

  std::array<std::string, gcTextCount> Texts;
};

class TReportGCDetailItems {
 public:
  // Replaces the rows with the gift rows of the period: from the database
  // of this machine in the server and where [MULTIUSER] USELOCALMODEM is on,
  // elsewhere from the server's answer to a report query.
  void Load(const std::string& selectionKind, const std::vector<std::string>& batchList,
            const LocalDateTime& from, const LocalDateTime& to);
  // Loads the gift rows whose local date and time lie between 00:00:00 of
  // `from` and 23:59:59 of `to`, ordered by id, from the transaction database
  // of this machine. With the selection kind "Batch Number(s)" only rows of
  // the listed batches are kept (a batch number matches as text, or as a
  // number when both are numbers, so "0012" finds batch 12); an empty list
  // then keeps none. A database that cannot be read raises EQuorlenError.
  void LoadFromDatabase(const std::string& selectionKind, const std::vector<std::string>& batchList,
                        const LocalDateTime& from, const LocalDateTime& to);

  // The rows of the server's answer to "GIFTREPORTDETAIL", in the answer's
  // order. No rows, and ErrorText set, when no answer came in time, the
  // answer was not a packet or the packet says the server's load failed.
  // Raises when no query path is installed or the query cannot be written.
  void LoadFromServer(const std::string& selectionKind, const std::vector<std::string>& batchList,
                      const LocalDateTime& from, const LocalDateTime& to);
  // Why the last load from the server gave no rows; empty after every load
  // that succeeded.
  const std::string& ErrorText() const { return errorText_; }

  // Sorts by up to three column ids (0 to 18; any other id is none); rows
  // with equal keys keep their load order. Each sort carries its own keys.
  void SortBy(int key1, int key2, int key3);
  // The row text a column id sorts by; -1 for an id outside 0 to 18.
  static int SortKeyColumn(int id);

  int Count() const { return static_cast<int>(rows_.size()); }
  const TReportGCDetailRow& Row(int index) const { return rows_.at(static_cast<size_t>(index)); }
  // The cursor filled from the row; all texts empty for an index outside the rows.
  const TReportGCDetailItemsColumn& GetItem(int index);
  void Clear() { rows_.clear(); }

  // The caption of a stored type code; empty for a code without one.
  static std::string TranTypeText(const std::string& code);
  // The list joined with ",".
  static std::string JoinBatchList(const std::vector<std::string>& batchList);

  // The terminal's outputs (terminal/reports/gift_detail_report.cpp), with
  // the accounts masked. A new report file of 21 fields per row (the
  // selection text last), whose full path the caller deletes; file errors
  // raise.
  std::string WriteCsvFile(const std::string& selection);
  // Appends the 40-column text, two lines per row. Always true; a row whose
  // date is no date raises EQuorlenError.
  bool BuildTextReport(std::vector<std::string>& lines, const std::string& selection);

 private:
  std::vector<TReportGCDetailRow> rows_;
  TReportGCDetailItemsColumn cursor_;
  std::string errorText_;
};

}  // namespace quorlen
