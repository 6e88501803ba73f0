#pragma once
// The gift-card detail rows: the stored transactions of the gift-card
// processor (QVPROCESSOR 3) of a date range, one row per transaction, each row
// 20 texts in the order of the gift detail data packet. The gift-card links
// walk them to find an item to void and to total a batch; the gift reports
// show, sort and print them.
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
  int RowNumber = 0;  // position in load order, from 1
  std::array<std::string, gcTextCount> Texts;
};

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
  // Loads the gift rows whose local date and time lie between 00:00:00 of
  // `from` and 23:59:59 of `to`, ordered by id, from the transaction database
  // of this machine. With the selection kind "Batch Number(s)" only rows of
  // the listed batches are kept (a batch number matches as text, or as a
  // number when both are numbers, so "0012" finds batch 12); an empty list
  // then keeps none. A database that cannot be read raises EQuorlenError.
  void Load(const std::string& selectionKind, const std::vector<std::string>& batchList,
            const LocalDateTime& from, const LocalDateTime& to);
  void LoadFromDatabase(const std::string& selectionKind, const std::vector<std::string>& batchList,
                        const LocalDateTime& from, const LocalDateTime& to);

  int Count() const { return static_cast<int>(rows_.size()); }
  const TReportGCDetailRow& Row(int index) const { return rows_.at(static_cast<size_t>(index)); }
  // The cursor filled from the row; all texts empty for an index outside the rows.
  const TReportGCDetailItemsColumn& GetItem(int index);
  void Clear() { rows_.clear(); }

  // The caption of a stored type code; empty for a code without one.
  static std::string TranTypeText(const std::string& code);
  // The list joined with ",".
  static std::string JoinBatchList(const std::vector<std::string>& batchList);

 private:
  std::vector<TReportGCDetailRow> rows_;
  TReportGCDetailItemsColumn cursor_;
};

}  // namespace quorlen
