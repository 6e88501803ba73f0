#pragma once
// The gift-card activity: account by account, the approved gift transactions
// of the period other than batch close-outs. The rows keep the full account
// (the callers may need it); the report file and the text mask it.
#include <array>
#include <string>
#include <vector>

#include "common/store/gift_detail_items.h"
#include "platform/clock.h"

namespace quorlen {

// Positions of an activity row's texts.
enum TGCActivityText { gaAccount = 0, gaDate, gaTime, gaClerk, gaReqType, gaAmount, gaTextCount };

using TGCActivityRow = std::array<std::string, gaTextCount>;

// The row cursor: a copy of the texts of the row asked for last.
class TReportGCActivityColumn {
 public:
  void Fill(const TGCActivityRow& row) { Texts = row; }
  void Clear() { Texts = {}; }
  const std::string& operator[](TGCActivityText i) const { return Texts[i]; }

  TGCActivityRow Texts;
};

class TReportGCActivity {
 public:
  // Loads the own detail list with the arguments, sorts it by account, type
  // caption and date, and rebuilds the rows from it. Raises what the detail
  // load raises; the rows are kept then.
  void Load(const std::string& selectionKind, const std::vector<std::string>& batchList,
            const LocalDateTime& from, const LocalDateTime& to);
  void Clear() { rows_.clear(); }
  int Count() const { return static_cast<int>(rows_.size()); }
  // The cursor filled from the row; all texts empty for an index outside the rows.
  const TReportGCActivityColumn& GetItem(int index);
  // Why the detail list's load from the server gave no rows; empty after a load that succeeded.
  const std::string& ErrorText() const { return detail_.ErrorText(); }

  // A new report file of 7 fields per row (the selection text last); the
  // caller deletes it. File errors raise.
  std::string WriteCsvFile(const std::string& selection);
  // Appends "Quorlen Gift Card Activity" as 40-column text, an empty line
  // between accounts. Always true; a row whose date is no date raises.
  bool BuildTextReport(std::vector<std::string>& lines, const std::string& selection);

 private:
  TReportGCDetailItems detail_;
  std::vector<TGCActivityRow> rows_;
  TReportGCActivityColumn cursor_;
};

}  // namespace quorlen
