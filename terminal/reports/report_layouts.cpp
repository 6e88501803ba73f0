/*
 * Builds the page reports' layouts as plain data: which fields a report file holds, which columns
 * show them, and how rows are grouped and totalled. Small helpers make the items, bands and groups
 * that recur, and one function per report fills in a TReportLayout and returns it by value. Items
 * point to columns by index and to fields and handlers by name, so the parts of a layout must be
 * changed together. Nothing is drawn or read here; TerminalReportLayouts and
 * ConcordTranLookupLayout hand the finished data to the callers.
 */
#include "terminal/reports/report_layouts.h"

namespace quorlen {

namespace {

constexpr TReportAlign L = TReportAlign::Left;
constexpr TReportAlign R = TReportAlign::Right;
const TReportFont kValue{8, false, false};
const TReportFont kBold{8, true, false};
const TReportFont kGroupFont{10, true, false};
const TReportFont kSummaryFont{8, true, true};
// These are handler names, not functions: a layout carries the text only. A changed value here
// reaches every layout that uses the constant, so it has to stay the name the handler is known by.
const char* const kCurrency = "FormatReportCurrency";
const char* const kBlankCurrency = "pFormatBlankReportCurrency";
// Empty stays empty; any amount, $0.00 included, is shown.
const char* const kEmptyOrCurrency = "ppDBText5GetText";
const char* const kBeforePrint = "rptBeforePrint";
// Millimetres, used as the least height of the band that TotalsFooter builds.
constexpr double kFooterHeight = 8;

// The values are given by position, so their order must stay that of TReportItem's members. Many
// callers pass an empty text with a handler or a name, which leaves the text to be supplied at
// print time.
TReportItem Label(const std::string& text, int column = kFlow, TReportFont font = kBold, TReportAlign align = L,
                  const std::string& handler = {}, const std::string& name = {}) {
  return {TItemKind::Label, text, column, align, font, handler, name};
}
// The item's text holds the field's name here, not its value. It gets no component name, so a
// handler that tells items apart by name needs a Label instead.
TReportItem Field(const std::string& field, int column = kFlow, TReportFont font = kValue, TReportAlign align = L,
                  const std::string& handler = {}) {
  return {TItemKind::Field, field, column, align, font, handler, {}};
}
// For the kinds that need no text of their own, such as the captions and the two rules; the
// column, alignment and font are just the neutral values.
TReportItem Item(TItemKind kind) { return {kind, {}, kFlow, L, kValue, {}, {}}; }

// The column captions over a thin (or thick) rule.
std::vector<TReportLine> CaptionLines(TItemKind rule = TItemKind::ThinRule) {
  // Two lines of one item each: the captions must not share a line with the rule below them.
  return {{Item(TItemKind::Captions)}, {Item(rule)}};
}

// A group that only carries the column captions: on a field that is the same
// in every row (the heading), so it spans the report.
TReportGroup CaptionGroup(const std::string& field) { return {field, false, false, {CaptionLines(), {}, 0}, {}}; }

// Group totals of the card totals and transaction totals layouts: "Total:"
// under the first column, the count, amount and average under theirs.
TReportBand TotalsFooter(const std::string& count, const std::string& amount, const std::string& average) {
  // The column numbers are fixed, so a layout that uses this footer must keep the count in column
  // 1, the amount in column 2 and the average in column 3, as CardTotals and TranTotals do. The
  // three labels are empty because their handlers supply the totals.
  return {{{Label("Total:", 0, kBold, R), Label("", 1, kBold, L, count), Label("", 2, kBold, R, amount),
            Label("", 3, kBold, R, average)}},
          {},
          kFooterHeight};
}

// The outer group of the totals layouts: each group on a page of its own,
// headed by the grouping label the printing code sets and the group's value.
TReportGroup GroupByGroup(const std::string& label) {
  // Both items flow, so the value follows the label on the same line: a group value of X prints as
  // "GroupBy - X" until the label's text is replaced. The component name passed in is how the
  // printing code finds the label, and it differs between the layouts. The 2 is the header's least
  // height in millimetres.
  return {"FieldCCGroup", true, false,
          {{{Label("GroupBy - ", kFlow, kGroupFont, L, {}, label), Field("FieldCCGroup", kFlow, kGroupFont)}}, {}, 2},
          {}};
}

TReportGroup TotalsInnerGroup(const std::string& field, const std::string& headerHandler,
                              const TReportBand& footer) {
  // The header starts with the group's own value, and the caption lines are appended below it, so
  // the captions come again with each group. Since keepTogether is set, a group that fits on a
  // page is not split over two.
  TReportBand header{{{Field(field, kFlow, kGroupFont)}}, headerHandler, 0};
  for (TReportLine& line : CaptionLines()) header.lines.push_back(line);
  return {field, false, true, header, footer};
}

// In file order, and shared by CardTotals and TranTotals, so a change here changes what both
// expect of their files. The vector is filled during static initialisation; a layout must not be
// built from another static object's constructor, which could run earlier and find it empty.
const std::vector<std::string> kTotalsFields = {"FieldCCTranType", "FieldCCCardType", "FieldCCAverage",
                                                "FieldCCCount",    "FieldCCAmount",   "FieldCCGroup",
                                                "FieldCCDescription"};

// The by-day layouts: the date, then one currency column per card total.
struct TByDayColumn {
  // One row describes a currency column in both by-day layouts. The caption and the field are
  // shared, while the two label names belong to the totals line, where each layout has its own
  // component names.
  const char* caption;
  const char* field;
  const char* label;
  const char* concordLabel;  // nullptr: not in the EFSNet layout
};
// The order of these rows is the order of the columns on the page, after the date. It is not the
// file's order, which ByDayLayout lists separately: there the all-cards amount comes right after
// the date, here it comes last.
const TByDayColumn kByDayColumns[] = {
    {"VISA", "fieldCCTranByDayVISA", "pplblCCByDayVISA", "pplblConcordCCByDayVISA"},
    {"MasterCard", "fieldCCTranByDayMC", "pplblCCByDayMC", "pplblConcordCCByDayMC"},
    {"Discover", "fieldCCTranByDayDiscover", "pplblCCByDayDiscover", "pplblConcordCCByDayDiscover"},
    {"AMEX", "fieldCCTranByDayAMEX", "pplblCCByDayAMEX", "pplblConcordCCByDayAMEX"},
    {"Diners", "fieldCCTranByDayDiners", "pplblCCByDayDiners", "pplblConcordCCByDayDiners"},
    {"JCB", "fieldCCTranByDayJCB", "pplblCCByDayJCB", nullptr},
    {"Debit", "fieldCCTranByDayDebit", "pplblCCByDayDebit", "pplblConcordCCByDayDebit"},
    {"VISA & MC", "fieldCCTranByDayVISAMC", "pplblCCByDayVISAMC", "pplblConcordCCByDayVISAMC"},
    {"All Cards", "fieldCCTranByDayAllCards", "pplblCCByDayALL", "pplblConcordCCByDayALL"},
};

// Builds both by-day reports from one table. The flag selects the report and pipeline names, the
// handlers and the total labels, adds the clerk as a field and a heading, and leaves out columns
// without a label for that layout.
TReportLayout ByDayLayout(bool concord) {
  TReportLayout layout;
  layout.report = concord ? "rptConcordCCTotalsByDay" : "rptCCTotalsByDay";
  layout.pipeline = concord ? "pipeConcordCCTotalsByDay" : "pipeCCTotalsByDay";
  layout.fields = {"fieldCCTranByDayDate",  "fieldCCTranByDayAllCards", "fieldCCTranByDayVISAMC",
                   "fieldCCTranByDayVISA",  "fieldCCTranByDayMC",       "fieldCCTranByDayDiscover",
                   "fieldCCTranByDayAMEX",  "fieldCCTranByDayDiners",   "fieldCCTranByDayJCB",
                   "fieldCCTranByDayDebit", "fieldCCTranByDayDescription"};
  // The clerk goes in just before the description, which stays last: the description moves from
  // index 10 to 11 and the clerk takes 10. Added at the end instead, the two would be read from
  // each other's place in the file.
  if (concord) layout.fields.insert(layout.fields.end() - 1, "fieldCCTranByDayClerk");
  layout.title = "Quorlen Credit Card Totals By Day";
  layout.headings = {"fieldCCTranByDayDescription"};
  if (concord) layout.headings.push_back("fieldCCTranByDayClerk");
  layout.beforePrint = kBeforePrint;
  layout.columns = {{"Date", "fieldCCTranByDayDate"}};
  // Column 0 is the date, so the word stands under the dates and the loop adds one total for each
  // currency column.
  TReportLine totals{Label("Totals:", 0)};
  for (const TByDayColumn& column : kByDayColumns) {
    // Only the column is dropped. The field stays in the list above, so the places of the fields
    // after it in the file do not move.
    if (concord && column.concordLabel == nullptr) continue;
    // Taken before the column is added, so it is the index the new column will get. It cannot be
    // replaced by the table's row number: with JCB left out, Debit has index 6 rather than 7, and
    // its total must follow it.
    const int index = static_cast<int>(layout.columns.size());
    layout.columns.push_back({column.caption, column.field, R, kCurrency});
    // All totals of a layout share one handler, so the component name is the only thing that tells
    // it which column's total is asked for.
    totals.push_back(Label("", index, kBold, R,
                           concord ? "ConcordCCTotalsByDayTotalsGetText" : "CCTotByDayTotalsGetText",
                           concord ? column.concordLabel : column.label));
  }
  // Set after the loop because the footer takes a copy of the totals line, which must be complete
  // by then. The description heads every row alike, so this one group spans the report and its
  // footer is the grand total.
  layout.groups = {{"fieldCCTranByDayDescription", false, true, {CaptionLines(), {}, 0},
                    {{{Item(TItemKind::ThinRule)}, totals}, {}, 0}}};
  // Only the handler is set. The band has no lines, so it prints the columns' fields.
  layout.detail.beforePrint = concord ? "ppDetailBand11BeforePrint" : "CCTotByDayDetailBandBeforePrint";
  return layout;
}

// The card transaction detail: 24 fields in the file, 19 of them drawn as columns. The description
// is the heading, the note prints below its row, and customer, state and shift stay in the file
// only.
TReportLayout Detail() {
  TReportLayout layout;
  layout.report = "rptDetail";
  layout.pipeline = "pipeDetail";
  // The order must match the fields that TReportDetailItems::WriteCsvFile puts in a row. The last
  // two are optional there: an ordinary row ends with the description at 22 fields, a row of
  // unknown outcome has 23 or more, and a row with a note has all 24. A new field therefore cannot
  // simply be added at the end.
  layout.fields = {"FieldTranType",  "FieldResult",    "FieldItemNum",         "FieldBatchNum", "FieldBatchAmount",
                   "FieldDate",      "FieldTime",      "FieldActionCode",      "FieldApprovalCode",
                   "FieldApprovaedAmount", "FieldReceiptNo", "FieldKeyed",     "FieldAVS",      "FieldCVV2",
                   "FieldCC",        "FieldCCType",    "FieldExp",             "FieldCustID",   "FieldState",
                   "FieldShift",     "FieldClerk",     "FieldDescription", "FieldUnknownAmount", "FieldNote"};
  layout.landscape = true;
  layout.title = "Quorlen Transaction Detail";
  layout.headings = {"FieldDescription"};
  layout.beforePrint = kBeforePrint;
  // Columns find their values by field name, so their order is free of the file's. The account
  // number is the one column that wraps, which keeps a long value from widening it and crowding
  // the other 18.
  layout.columns = {{"Tran Type", "FieldTranType"},
                    {"Credit Card #", "FieldCC", L, {}, 8, true},
                    {"Type", "FieldCCType"},
                    {"Exp", "FieldExp"},
                    {"Result", "FieldResult"},
                    {"Code", "FieldActionCode"},
                    {"Amount$", "FieldApprovaedAmount", R, kBlankCurrency},
                    {"Unknown$", "FieldUnknownAmount", R, kBlankCurrency},
                    {"Batch Tot$", "FieldBatchAmount", R, kEmptyOrCurrency},
                    {"Item", "FieldItemNum"},
                    {"Batch", "FieldBatchNum"},
                    {"Approval", "FieldApprovalCode"},
                    {"Keyed", "FieldKeyed"},
                    {"AVS", "FieldAVS"},
                    {"CV", "FieldCVV2"},
                    {"Receipt No", "FieldReceiptNo", L, {}, 7},
                    {"Clerk", "FieldClerk", L, {}, 7},
                    {"Date", "FieldDate"},
                    {"Time", "FieldTime"}};
  layout.groups = {CaptionGroup("FieldDescription")};
  // Under a row the host's total lacked or the owner settled, what its state
  // means, as the grid's Note column says it.
  const TReportFont note{8, false, true};
  // Lines given here replace the default line, so the columns' fields have to be asked for by
  // name. ColumnFieldsLine reads the layout's columns and must be called after they are set. The
  // label shares the note's line, so both vanish when a row has no note.
  layout.detail.lines = {ColumnFieldsLine(layout),
                         {Label("Note:", kFlow, note), {TItemKind::Note, "FieldNote", kFlow, L, note, {}, {}}}};
  return layout;
}

// One line per transaction type, grouped by card type within the outer grouping. TranTotals is its
// mirror image, with the two fields exchanged, and ConcordCardTotals starts from this layout, so
// changes here reach that report as well.
TReportLayout CardTotals() {
  TReportLayout layout;
  layout.report = "rptCCTotals";
  layout.pipeline = "pipeCCTotals";
  layout.fields = kTotalsFields;
  layout.title = "Quorlen Credit Card Totals";
  layout.headings = {"FieldCCDescription"};
  layout.beforePrint = kBeforePrint;
  // The count goes through a handler here, unlike in TranTotals, where it prints as the file has
  // it.
  layout.columns = {{"Transaction Type", "FieldCCTranType"},
                    {"Count", "FieldCCCount", L, "CCTotalsCountGetText"},
                    {"Total $", "FieldCCAmount", R, kCurrency},
                    {"Average $", "FieldCCAverage", R, kCurrency}};
  // Outermost first: the page-starting group must come before the card type group, or the nesting
  // would be turned inside out.
  layout.groups = {GroupByGroup("pplblCCTotalsGroupBy"),
                   TotalsInnerGroup("FieldCCCardType", "CCTotalsGroupHeaderBandBeforePrint",
                                    TotalsFooter("CCTotalsCountTotalGetText", "CCTotalsAmtTotalGetText",
                                                 "CCTotalsAvgTotalGetText"))};
  layout.detail.beforePrint = "CCTotalsDetailBandBeforePrint";
  return layout;
}

// The same fields as CardTotals seen the other way round: one line per card type, grouped by
// transaction type. The handlers are this report's own, so a change to a total's formatting has to
// be made for each of the two.
TReportLayout TranTotals() {
  TReportLayout layout;
  layout.report = "rptTranTotals";
  layout.pipeline = "pipeTranTotals";
  layout.fields = kTotalsFields;
  layout.title = "Quorlen Transaction Totals";
  layout.headings = {"FieldCCDescription"};
  layout.beforePrint = kBeforePrint;
  layout.columns = {{"Card Type", "FieldCCCardType"},
                    {"Count", "FieldCCCount"},
                    {"Total $", "FieldCCAmount", R, kCurrency},
                    {"Average $", "FieldCCAverage", R, kCurrency}};
  layout.groups = {GroupByGroup("pplblTranTotalsGroupBy"),
                   TotalsInnerGroup("FieldCCTranType", "TranTotalsHeaderBandBeforePrint",
                                    TotalsFooter("TranTotalCountGetText", "TranTotalsAmtTotalGetText",
                                                 "TranTotalsAvgTotalGetText"))};
  layout.detail.beforePrint = "TranTotalsDetailBandBeforePrint";
  return layout;
}

// Each row of the file is one finding that compares two items, with the "Off" fields on one line
// and the "Prob" fields on the line below. The detail band lays out the whole finding by hand, so
// this layout has no groups and its columns name no fields.
TReportLayout Analysis() {
  TReportLayout layout;
  layout.report = "rptAnalysis";
  layout.pipeline = "pipeAnalysis";
  layout.fields = {"FieldAnalysisOffTranType",      "FieldAnalysisOffCC",          "FieldAnalysisOffResult",
                   "FieldAnalysisOffItemNo",        "FieldAnalysisOffBatchNo",     "FieldAnalysisOffDate",
                   "FieldAnalysisOffTime",          "FieldAnalysisOffAmount",      "FieldAnalysisOffBatchTot",
                   "FieldAnalysisOffApproval",      "FieldAnalysisOffReceipt",     "FieldAnalysisOffBatchExpected",
                   "FieldAnalysisOffDifference",    "FieldAnalysisOffDescription", "FieldAnalysisOffSuggestion",
                   "FieldAnalysisProbTranType",     "FieldAnalysisProbCC",         "FieldAnalysisProbResult",
                   "FieldAnalysisProbItemNo",       "FieldAnalysisProbBatchNo",    "FieldAnalysisProbDate",
                   "FieldAnalysisProbTime",         "FieldAnalysisProbAmount",     "FieldAnalysisProbBatchTot",
                   "FieldAnalysisProbApproval",     "FieldAnalysisProbReceipt",    "FieldAnalysisRangeDesc"};
  layout.landscape = true;
  layout.title = "Quorlen Batch Total Analysis";
  layout.headings = {"FieldAnalysisRangeDesc"};
  layout.beforePrint = kBeforePrint;
  // Column 0 has no caption because it holds the labels of the two lines. The captions and
  // alignments apply to both items, and the empty field names mean that the lines below must place
  // each value themselves.
  layout.columns = {{"", ""},           {"Tran Type", ""}, {"Credit Card #", ""}, {"Result", ""},
                    {"Approval", ""},   {"Item #", ""},    {"Batch #", ""},       {"Date", ""},
                    {"Time", ""},       {"Amount $", "", R}, {"Batch Tot $", "", R}, {"Expected $", "", R},
                    {"Difference $", "", R}, {"Receipt #", ""}};
  // The two items of a finding under the same captions; a field name with an
  // empty handler prints as written.
  struct TCell {
    // A null field marks a column in which the problem item has nothing to show. A handler beside
    // a real field must be an empty text rather than null, because Field takes it as a
    // std::string, which cannot be built from a null pointer.
    const char* off;
    const char* offHandler;
    const char* prob;
    const char* probHandler;
  };
  // Entry c belongs to column c + 1, so the 13 entries must keep the order of the 13 captioned
  // columns. For example, entry 8, the amount, lands in column 9, "Amount $". A column added above
  // needs its entry at the matching place here.
  const TCell cells[] = {
      {"FieldAnalysisOffTranType", "", "FieldAnalysisProbTranType", ""},
      {"FieldAnalysisOffCC", "", "FieldAnalysisProbCC", ""},
      {"FieldAnalysisOffResult", "", "FieldAnalysisProbResult", ""},
      {"FieldAnalysisOffApproval", "", "FieldAnalysisProbApproval", ""},
      {"FieldAnalysisOffItemNo", "", "FieldAnalysisProbItemNo", ""},
      {"FieldAnalysisOffBatchNo", "", "FieldAnalysisProbBatchNo", ""},
      {"FieldAnalysisOffDate", "", "FieldAnalysisProbDate", ""},
      {"FieldAnalysisOffTime", "", "FieldAnalysisProbTime", ""},
      {"FieldAnalysisOffAmount", kCurrency, "FieldAnalysisProbAmount", kBlankCurrency},
      {"FieldAnalysisOffBatchTot", kCurrency, "FieldAnalysisProbBatchTot", kCurrency},
      {"FieldAnalysisOffBatchExpected", kCurrency, nullptr, nullptr},
      {"FieldAnalysisOffDifference", kCurrency, nullptr, nullptr},
      {"FieldAnalysisOffReceipt", "", "FieldAnalysisProbReceipt", ""},
  };
  TReportLine mismatch{Label("Batch Tot Mismatch:", 0)};
  TReportLine problem{Label("Problem Transaction:", 0)};
  for (size_t c = 0; c < std::size(cells); ++c) {
    const int column = static_cast<int>(c) + 1;
    // Taken from the column, so that values line up with their caption without the alignment being
    // written twice.
    const TReportAlign align = layout.columns[column].align;
    mismatch.push_back(Field(cells[c].off, column, kValue, align, cells[c].offHandler));
    // Skipping a cell shifts nothing, since each item carries its own column: the expected and
    // difference columns, 11 and 12, stay empty on this line and the receipt still prints in
    // column 13.
    if (cells[c].prob != nullptr) problem.push_back(Field(cells[c].prob, column, kValue, align, cells[c].probHandler));
  }
  // The captions are part of the band, so they are repeated for each finding, and the thick rule
  // closes it. The 31 is the least height in millimetres, which keeps findings with short texts
  // evenly spaced.
  layout.detail = {{{Label("Problem Description:"), Field("FieldAnalysisOffDescription")},
                    {Label("Recomended Solution:"), Field("FieldAnalysisOffSuggestion")},
                    {Item(TItemKind::Captions)},
                    {Item(TItemKind::ThinRule)},
                    mismatch,
                    problem,
                    {Item(TItemKind::ThickRule)}},
                   {},
                   31};
  return layout;
}

// The gift card detail draws 16 of its file's 22 fields as columns. It sets no handler to run
// before the report, unlike the card detail, and it has no totals.
TReportLayout GiftDetail() {
  TReportLayout layout;
  layout.report = "rptGFDetail";
  layout.pipeline = "pipeGFDetail";
  // The unknown amount comes last, after the description, just as it follows the description in
  // the card detail's file.
  layout.fields = {"FieldGFDTL_CardType",    "FieldGFDTL_ReqType",     "FieldGFDTL_InputType",
                   "FieldGFDTL_ResponseCode", "FieldGFDTL_BatchNum",   "FieldGFDTL_BatchRefNum",
                   "FieldGFDTL_TransID",     "FieldGFDTL_Comment",     "FieldGFDTL_Account",
                   "FieldGFDTL_Exp",         "FieldGFDTL_Amount",      "FieldGFDTL_PrevBalance",
                   "FieldGFDTL_CurrBalance", "FieldGFDTL_Date",        "FieldGFDTL_Time",
                   "FieldGFDTL_Register",    "FieldGFDTL_Clerk",       "FieldGFDTL_UserParam1",
                   "FieldGFDTL_UserParam2",  "FieldGFDTL_UserParam3",  "FieldGFDTL_Desc",
                   "FieldGFDTL_UnknownAmount"};
  layout.landscape = true;
  layout.title = "Quorlen Gift Card Detail";
  layout.headings = {"FieldGFDTL_Desc"};
  // The clerk and receipt columns read the first and second user parameters. The file also has a
  // field named for the clerk, which is not drawn, so check which of the two is meant before
  // changing either.
  layout.columns = {{"TranType", "FieldGFDTL_ReqType"},
                    {"Resp", "FieldGFDTL_ResponseCode"},
                    {"Account", "FieldGFDTL_Account"},
                    {"Exp", "FieldGFDTL_Exp"},
                    // Blank, not $0.00, where a row of unknown outcome has no value.
                    {"Amount", "FieldGFDTL_Amount", R, kEmptyOrCurrency},
                    {"Unknown", "FieldGFDTL_UnknownAmount", R, kEmptyOrCurrency},
                    {"Balance", "FieldGFDTL_CurrBalance", R, kEmptyOrCurrency},
                    {"Prev Bal", "FieldGFDTL_PrevBalance", R, kEmptyOrCurrency},
                    {"Batch#", "FieldGFDTL_BatchNum"},
                    {"BatchRef#", "FieldGFDTL_BatchRefNum"},
                    {"Date", "FieldGFDTL_Date"},
                    {"Time", "FieldGFDTL_Time"},
                    {"TransID", "FieldGFDTL_TransID"},
                    {"Register", "FieldGFDTL_Register"},
                    {"Clerk", "FieldGFDTL_UserParam1"},
                    {"Receipt #", "FieldGFDTL_UserParam2"}};
  layout.groups = {CaptionGroup("FieldGFDTL_Desc")};
  return layout;
}

// The gift card activity, grouped twice: by account, which carries the captions, and within it by
// request type, which closes with a summary line.
TReportLayout GiftActivity() {
  TReportLayout layout;
  layout.report = "rptGFActivity";
  layout.pipeline = "pipeGFActivity";
  layout.fields = {"FieldGFActivity_Account", "FieldGFActivity_Date",    "FieldGFActivity_Time",
                   "FieldGFActivity_Clerk",   "FieldGFActivity_ReqType", "FieldGFActivity_Amount",
                   "FieldGFActivity_Desc"};
  layout.title = "Quorlen Gift Card Activity";
  layout.headings = {"FieldGFActivity_Desc"};
  layout.columns = {{"Account", "FieldGFActivity_Account"},
                    {"Date", "FieldGFActivity_Date"},
                    {"Time", "FieldGFActivity_Time"},
                    {"Clerk", "FieldGFActivity_Clerk", R},
                    {"Trans Type", "FieldGFActivity_ReqType"},
                    {"Amount", "FieldGFActivity_Amount", R, kCurrency}};
  // The account group's footer has no lines and serves only as a 3 millimetre gap before the next
  // account. The request type group has an empty header, and its footer puts "Summary" under
  // "Trans Type" (column 4) and the total under "Amount" (column 5); both numbers must follow the
  // columns if those are rearranged.
  layout.groups = {
      {"FieldGFActivity_Account", false, true, {CaptionLines(TItemKind::ThickRule), "ppGroupHeaderBand9BeforePrint", 0},
       {{}, {}, 3}},
      {"FieldGFActivity_ReqType", false, true, {},
       {{{Label("Summary", 4, kSummaryFont), Label("", 5, kSummaryFont, R, "ppLabel107GetText", "ppLabel107")},
         {Item(TItemKind::ThinRule)}},
        {},
        0}}};
  layout.detail.beforePrint = "ppDetailBand5BeforePrint";
  return layout;
}

// One line per account, with the issue date and six currency amounts. Every field of the file is
// used: eight as columns and the description as the heading.
TReportLayout GiftLiability() {
  TReportLayout layout;
  layout.report = "rptGFLiability";
  layout.pipeline = "pipeGFLiability";
  layout.fields = {"FieldGFLiability_Account",   "FieldGFLiability_IssueDate", "FieldGFLiability_IssueAmt",
                   "FieldGFLiability_RedeemAmt", "FieldGFLiability_VoidAmt",   "FieldGFLiability_AdjustAmt",
                   "FieldGFLiability_ReturnAmt", "FieldGFLiability_BalanceAmt", "FieldGFLiability_Desc"};
  layout.title = "Quorlen Gift Card Liability";
  layout.headings = {"FieldGFLiability_Desc"};
  // All the amounts use the plain currency handler, not the one the gift detail uses to keep an
  // empty value blank.
  layout.columns = {{"Account", "FieldGFLiability_Account"},
                    {"Issue Date", "FieldGFLiability_IssueDate"},
                    {"Issue $", "FieldGFLiability_IssueAmt", R, kCurrency},
                    {"Redeem $", "FieldGFLiability_RedeemAmt", R, kCurrency},
                    {"Void $", "FieldGFLiability_VoidAmt", R, kCurrency},
                    {"Adjust $", "FieldGFLiability_AdjustAmt", R, kCurrency},
                    {"Return $", "FieldGFLiability_ReturnAmt", R, kCurrency},
                    {"Balance $", "FieldGFLiability_BalanceAmt", R, kCurrency}};
  layout.groups = {CaptionGroup("FieldGFLiability_Desc")};
  return layout;
}

TReportLayout ConcordDetail() {
  TReportLayout layout;
  layout.report = "rptConcordDetail";
  layout.pipeline = "pipeConcordDetail";
  // The names are keys, odd spellings included: "TrasactionID" here must stay the same text as in
  // the columns below, or the column would no longer name a field of the file. Seven fields
  // besides the heading, among them the sales tax and the settlement date, hold their place in the
  // list without being drawn.
  layout.fields = {"TrasactionID",   "TerminalID",      "TransactionType",  "TransactionStatus",
                   "TransactionDate", "TransactionTime", "ReferenceNumber", "CashierNumber",
                   "TransactionAmount", "SalesTaxAmount", "CashBackAmount",  "Currency",
                   "AccountNumber",  "Expiration",      "RoutingNumber",    "CheckNumber",
                   "ClientIPAddress", "OriginalTransactionID", "OriginalAmount", "SettlementDate",
                   "AVSResponseCode", "CVResponseCode", "Description"};
  layout.landscape = true;
  layout.title = "Quorlen Transaction Detail";
  layout.headings = {"Description"};
  layout.beforePrint = kBeforePrint;
  // The EFSNet file carries the card's logo name in the expiry's place.
  layout.columns = {{"Tran Type", "TransactionType"},
                    {"Account Number", "AccountNumber"},
                    {"CC Type", "Expiration"},
                    {"Status", "TransactionStatus"},
                    {"Amount$", "TransactionAmount", R},
                    {"Cash Back$", "CashBackAmount", R},
                    {"Original$", "OriginalAmount", R},
                    {"Transaction ID", "TrasactionID"},
                    {"Original Tran ID", "OriginalTransactionID"},
                    {"AVS", "AVSResponseCode"},
                    {"CV", "CVResponseCode"},
                    {"Receipt No", "ReferenceNumber"},
                    {"Clerk", "CashierNumber"},
                    {"Date", "TransactionDate"},
                    {"Time", "TransactionTime"}};
  layout.groups = {CaptionGroup("Description")};
  return layout;
}

// One line per transaction type with its counts by outcome. The columns have no handlers, so
// counts and the total print as the file has them, and only the alignment is set here.
TReportLayout ConcordTranTotals() {
  TReportLayout layout;
  layout.report = "rptConcordTranTotals";
  layout.pipeline = "pipeConcordTranTotals";
  layout.fields = {"FieldTranType",      "FieldTranCount", "FieldApprovedCount", "FieldUsedCount",
                   "FieldDeclinedCount", "FieldErrorCount", "FieldPendingCount", "FieldApprovedAmount",
                   "FieldFilter",        "FieldDescription"};
  layout.title = "Quorlen Transaction Totals";
  // Two heading lines, the description and then the filter. The caption group needs just one field
  // that stays the same throughout, and the description serves for it.
  layout.headings = {"FieldDescription", "FieldFilter"};
  layout.beforePrint = kBeforePrint;
  layout.columns = {{"Transaction Type", "FieldTranType"},   {"Transaction Cnt", "FieldTranCount", R},
                    {"Approved Cnt", "FieldApprovedCount", R}, {"Used Cnt", "FieldUsedCount", R},
                    {"Declined Cnt", "FieldDeclinedCount", R}, {"Error Cnt", "FieldErrorCount", R},
                    {"Pending Cnt", "FieldPendingCount", R},  {"Total $", "FieldApprovedAmount", R}};
  layout.groups = {CaptionGroup("FieldDescription")};
  return layout;
}

// Starts from CardTotals and keeps its title, columns, report handler and card type group with the
// totals footer. Only what differs is replaced below, so the two reports share their total
// handlers.
TReportLayout ConcordCardTotals() {
  TReportLayout layout = CardTotals();
  layout.report = "rptConcordCCTotals";
  layout.pipeline = "pipeConcordCCTotals";
  // The clerk stands at index 5, where the other totals files have the grouping field; the rest of
  // the order is the same.
  layout.fields = {"FieldCCTranType", "FieldCCCardType", "FieldCCAverage",    "FieldCCCount",
                   "FieldCCAmount",   "FieldClerk",      "FieldCCDescription"};
  layout.headings = {"FieldCCDescription", "FieldClerk"};
  // Drops the outer group, whose field this file does not have. The card type group moves up to be
  // the only one, and with it goes the page break for each outer group. This relies on CardTotals
  // putting the outer group first.
  layout.groups.erase(layout.groups.begin());
  layout.detail = {};
  // Replaces the handler that came along with CardTotals.
  layout.detail.beforePrint = "ppDetailBand10BeforePrint";
  return layout;
}

// The checks report, the one layout whose columns run in the file's order, which lets the loop
// below pair them up.
TReportLayout Checks() {
  TReportLayout layout;
  layout.report = "rptTWLChecks";
  layout.pipeline = "pipeTWLChecks";
  layout.fields = {"fieldChecksTranType",  "fieldChecksAccount", "fieldChecksCheckNo", "fieldChecksAmount",
                   "fieldChecksRespCode",  "fieldChecksInputType", "fieldChecksClerk", "fieldChecksReceipt",
                   "fieldChecksDate",      "fieldChecksTime",    "fieldChecksDescription"};
  layout.title = "Quorlen Checks";
  layout.headings = {"fieldChecksDescription"};
  // Caption c names field c, so the captions must follow the first ten fields in order; the
  // eleventh, the description, is the heading and gets no column. Index 3 is the amount, the only
  // column set to the right, and it moves if a field is put in before it.
  const char* const captions[] = {"Tran Type", "Account", "Check No", "Amount", "Resp Code",
                                  "Input Type", "Clerk",  "Receipt",  "Date",   "Time"};
  for (size_t c = 0; c < std::size(captions); ++c)
    layout.columns.push_back({captions[c], layout.fields[c], c == 3 ? R : L});
  layout.groups = {CaptionGroup("fieldChecksDescription")};
  return layout;
}

}  // namespace

// A single transaction printed as a list, with one line for each value instead of one column. It
// is not part of TerminalReportLayouts, so a caller has to ask for it by itself. "FieldTransaction
// Amount" contains a blank, and that spelling must be the same in the field list and in the rows
// below.
TReportLayout ConcordTranLookupLayout() {
  TReportLayout layout;
  layout.report = "rptTransaction";
  layout.pipeline = "pipeTransaction";
  layout.fields = {"FieldTranType",        "FieldAccountNumber",   "FieldCCType",          "FieldTransaction Amount",
                   "FieldCashBackAmount",  "FieldOriginalAmount",  "FieldTranactionID",    "FieldOrigTransactionID",
                   "FieldStatus",          "FieldSettlementDate",  "FieldTransactionDate", "FieldTransactionTime",
                   "FieldReferenceNumber", "FieldCashier",         "FieldClientIPAddress", "FieldTerminalID",
                   "FieldDescription"};
  layout.title = "Quorlen Single Transaction Detail";
  const TReportFont font{10, false, false};
  const TReportFont bold{10, true, false};
  // Two columns without captions: names set to the right, values to the left, so that they meet in
  // the middle. Their size of 10 matches the fonts of the items placed in them.
  layout.columns = {{"", "", R, {}, 10}, {"", "", L, {}, 10}};
  const TReportItem rule = Item(TItemKind::ThickRule);
  // The group prints no captions, just a thick rule above the list.
  layout.groups = {{"FieldDescription", false, false, {{{rule}}, {}, 0}, {}}};
  // "Client IP Address", "Terminal ID" and "Settlement Date" stay in the
  // file but are not drawn.
  const std::pair<const char*, const char*> rows[] = {
      {"Transaction Type", "FieldTranType"},         {"Account Number", "FieldAccountNumber"},
      {"CC Type", "FieldCCType"},                    {"Amount $", "FieldTransaction Amount"},
      {"Cash Back $", "FieldCashBackAmount"},        {"Original Amt $", "FieldOriginalAmount"},
      {"Trasaction ID", "FieldTranactionID"},        {"Orig Transaction ID", "FieldOrigTransactionID"},
      {"Status", "FieldStatus"},                     {"Transaction Date", "FieldTransactionDate"},
      {"Transaction Time", "FieldTransactionTime"},  {"Receipt", "FieldReferenceNumber"},
      {"Cashier", "FieldCashier"}};
  // Each pair becomes a line of its own, 13 in all: "Status" goes in column 0 in bold and the
  // value of FieldStatus beside it in column 1. To draw one more field, a pair in the table is
  // enough.
  for (const auto& [label, field] : rows) layout.detail.lines.push_back({Label(label, 0, bold, R), Field(field, 1, font)});
  return layout;
}

// Builds all 13 layouts anew on each call, so a caller may alter its copies without touching
// anyone else's. The by-day layout appears twice, once for each setting of its flag. A new layout
// function has no effect on this list until it is added here.
std::vector<TReportLayout> TerminalReportLayouts() {
  return {Detail(),       CardTotals(),    TranTotals(),    Analysis(),          ByDayLayout(false),
          GiftDetail(),   GiftActivity(),  GiftLiability(), ConcordDetail(),     ConcordTranTotals(),
          ConcordCardTotals(), ByDayLayout(true), Checks()};
}

}  // namespace quorlen
