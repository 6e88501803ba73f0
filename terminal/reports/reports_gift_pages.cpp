/*
 * Defines the cells of the gift detail, activity and liability grids and hands the detail page's
 * sort choices to its report. Each table pairs a heading with a function over one row, and
 * CellFunctions turns such a table into the cells of a grid source. The column order has to match
 * the page's headings in reports_window_pages.cpp.
 */
#include "terminal/reports/reports_gift_pages.h"

#include "common/base/text_helpers.h"

namespace quorlen {

namespace {

using D = TReportGCDetailRow;
using A = TGCActivityRow;
using L = TGCLiabilityRow;

// The text number is a template argument so that each column is a plain function, the only kind
// TCellColumn can hold.
template <TGCDetailText text>
std::string Detail(const D& row) {
  return row.Texts[text];
}
template <TGCDetailText text>
std::string DetailBalance(const D& row) {
  return GiftBalancePennies(row.Texts, text);
}
template <TGCDetailText text>
std::string DetailDate(const D& row) {
  return FormatDateMMDDYY(row.Texts[text]);
}

// Activity and liability rows are indexed directly, while the detail row keeps its texts in Texts.
template <TGCActivityText text>
std::string Activity(const A& row) {
  return row[text];
}

template <TGCLiabilityText text>
std::string LiabilityPennies(const L& row) {
  return FormatPennies(row[text]);
}

}  // namespace

// A row of unknown outcome keeps its amount out of "Amount $": it stands in
// "Unknown $", last, so that the sort lists still name the columns before it.
const std::array<TCellColumn<D>, 19> kGFDetailColumns = {{
    {"Tran Type", Detail<gcREQTYPE>},
    {"Resp Code", Detail<gcRESPONSECODE>},
    {"Account", [](const D& row) { return MaskAccountMiddle(row.Texts[gcACCOUNT]); }},
    {"Exp", DetailDate<gcACCOUNTEXP>},
    {"Amount $", [](const D& row) { return GiftApprovedPennies(row.Texts); }},
    {"Prev Balance $", DetailBalance<gcPREVBALANCE>},
    {"Curr Balance $", DetailBalance<gcCURRBALANCE>},
    {"Batch #", Detail<gcBATCHNUM>},
    {"Batch Ref #", Detail<gcBATCHREFNUM>},
    {"Date", DetailDate<gcDATE>},
    {"Time", [](const D& row) { return FormatTimeHHNNSS(row.Texts[gcTIME]); }},
    {"Input Type", Detail<gcINPUTTYPE>},
    {"Trans ID", Detail<gcTRANSID>},
    {"Register", Detail<gcREGISTER>},
    {"Clerk", Detail<gcCUSTOMCLERK>},
    {"Receipt", Detail<gcCUSTOMRECEIPT>},
    {"Custom", Detail<gcCUSTOMREGISTER>},
    {"Comment", [](const D& row) { return GiftCommentText(row.Texts); }},
    {"Unknown $", [](const D& row) { return GiftUnknownPennies(row.Texts); }},
}};

const std::array<TCellColumn<A>, 6> kGFActivityColumns = {{
    {"Account", [](const A& row) { return MaskAccountMiddle(row[gaAccount]); }},
    {"Date", [](const A& row) { return FormatDateMMDDYY(row[gaDate]); }},
    {"Time", [](const A& row) { return FormatTimeHHNNSS(row[gaTime]); }},
    {"Clerk", Activity<gaClerk>},
    {"Tran Type", Activity<gaReqType>},
    {"Amount", [](const A& row) { return FormatPennies(row[gaAmount]); }},
}};

const std::array<TCellColumn<L>, 8> kGFLiabilityColumns = {{
    {"Account", [](const L& row) { return MaskAccountMiddle(row[glAccount]); }},
    {"Date",
     [](const L& row) {
       // The empty date is caught before formatting, so such a row reads "n/a" in this column.
       return row[glIssueDate].empty() ? std::string(kNoLiabilityDate) : FormatDateMMDDYY(row[glIssueDate]);
     }},
    {"Issue $", LiabilityPennies<glIssued>},
    {"Redeem $", LiabilityPennies<glRedeemed>},
    {"Void $", LiabilityPennies<glVoided>},
    {"Adjust $", LiabilityPennies<glAdjusted>},
    {"Return $", LiabilityPennies<glReturned>},
    {"Balance $", LiabilityPennies<glBalance>},
}};

// An index is a position in GFSortItems, which follows the grid: 5 is "Amount $" and 18 is
// "Comment". Moving a column before "Unknown $" therefore means moving its sort item as well.
void SortGFDetailItems(TReportGCDetailItems& report, int sort1, int sort2, int sort3) {
  report.SortBy(SortChoice(sort1), SortChoice(sort2), SortChoice(sort3));
}

}  // namespace quorlen
