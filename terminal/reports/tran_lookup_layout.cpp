/*
 * Describes the printed page for a single transaction as data: the names of the file's fields, a
 * merchant heading with a thick rule, and one detail line for each label and value. The fields are
 * named in the order in which TTranLookup::WriteItemReportFile writes them, and the bands then
 * refer to them by name.
 */
#include "terminal/reports/tran_lookup.h"

namespace quorlen {

namespace {

constexpr TReportAlign L = TReportAlign::Left;
constexpr TReportAlign R = TReportAlign::Right;
const TReportFont kFont{10, false, false};

TReportItem Label(const std::string& text, int column = kFlow, TReportAlign align = L) {
  return {TItemKind::Label, text, column, align, kFont, {}, {}};
}
TReportItem Field(const std::string& field, int column = kFlow) {
  return {TItemKind::Field, field, column, L, kFont, {}, {}};
}

}  // namespace

// The look-up's one-transaction page: a label column and a value column.
TReportLayout TranLookupLayout() {
  TReportLayout layout;
  layout.report = "rptTransaction";
  layout.pipeline = "pipeTransaction";
  // Position gives each name its value, so names the page does not print, such as FieldTime, must
  // stay in the list. The spelling "FieldApprovaedAmount" has to match the one in the detail rows
  // below.
  layout.fields = {"FieldTranType", "FieldResult",   "FieldItemNum",        "FieldBatchNum",   "FieldBatchAmount",
                   "FieldDate",     "FieldTime",     "FieldActionCode",     "FieldApprovalCode",
                   "FieldApprovaedAmount", "FieldReceiptNo", "FieldKeyed", "FieldAVS",        "FieldCVV2",
                   "FieldCC",       "FieldType",     "FieldExp",            "FieldCustID",     "FieldState",
                   "FieldShift",    "FieldClerk",    "FieldMerchantID",     "FieldDescription",
                   "FieldUnknownAmount", "FieldNote"};
  layout.title = "Quorlen Single Transaction Detail";
  layout.columns = {{"", "", R, {}, 10}, {"", "", L, {}, 10}};
  const TReportItem rule{TItemKind::ThickRule, {}, kFlow, L, kFont, {}, {}};
  const TReportBand header{{{Label("Merchant ID"), Field("FieldMerchantID")}, {rule}}, {}, 0};
  layout.groups = {{"FieldMerchantID", false, false, header, {}}};
  // The order here is the order on the page. "Date/Time" needs FieldDate alone, because the file
  // puts both into that field.
  const std::pair<const char*, const char*> rows[] = {
      {"Transaction Type", "FieldTranType"}, {"Credit Card #", "FieldCC"},      {"Type", "FieldType"},
      {"Expiration", "FieldExp"},           {"Amount $", "FieldApprovaedAmount"}, {"Unknown $", "FieldUnknownAmount"},
      {"Batch Total $", "FieldBatchAmount"},
      {"Item #", "FieldItemNum"},           {"Batch #", "FieldBatchNum"},    {"Approval Code", "FieldApprovalCode"},
      {"Result Code", "FieldActionCode"},   {"Result", "FieldResult"},       {"Keyed", "FieldKeyed"},
      {"AVS", "FieldAVS"},                  {"CVC\\CVV2", "FieldCVV2"},       {"Date/Time", "FieldDate"},
      {"Receipt No", "FieldReceiptNo"},     {"Clerk", "FieldClerk"},         {"Note", "FieldNote"}};
  // Labels are aligned right in column 0 and values left in column 1, so each pair meets at the
  // gap between the columns.
  for (const auto& [label, field] : rows) layout.detail.lines.push_back({Label(label, 0, R), Field(field, 1)});
  return layout;
}

}  // namespace quorlen
