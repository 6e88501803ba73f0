#include "common/com/outcome_places.h"

#include <array>

namespace quorlen {

namespace {

constexpr const char* kPlacesTest = "OutcomePlacesTest.EveryPlaceTellsEveryOutcomeInTheTablesWords";
constexpr const char* kFormsTest = "OutcomeWordsTest.EveryOutcomeIsToldInItsOwnWordsInEveryForm";

constexpr auto kOutcomePlaces = std::to_array<TOutcomePlace>({
    // The clerk's terminal.
    {"Quorlen", "the clerk's box on a card, debit or check page",
     "common/com/outcome_words.cpp terminal/shell/answer_display.cpp terminal/shell/forms/terminal_process.cpp",
     kPlacesTest},
    {"Quorlen", "the clerk's box on a gift page",
     "common/com/outcome_words.cpp terminal/shell/answer_display.cpp terminal/shell/forms/terminal_process.cpp",
     kPlacesTest},
    {"Quorlen", "the customer display of the PIN pad",
     "terminal/shell/pin_pad_texts.h terminal/shell/answer_display.cpp terminal/shell/echeck_process.cpp",
     kPlacesTest},
    {"Quorlen", "the card and gift receipt, printed for an approval only",
     "terminal/receipts/receipt_lines.cpp terminal/shell/forms/terminal_process.cpp", kPlacesTest},
    {"Quorlen", "the e-check page's boxes: the verification, the override and the void",
     "terminal/shell/echeck_process.cpp terminal/shell/answer_display.cpp", kPlacesTest},
    {"Quorlen", "the e-check receipt", "terminal/shell/answer_display.cpp terminal/receipts/receipt_lines.cpp",
     kPlacesTest},
    {"Quorlen",
     "the settlement page's box: batch balance, force balance, totals review, gift close, e-check deposit",
     "terminal/shell/forms/Fsettle.cpp terminal/shell/answer_display.cpp", kPlacesTest},
    {"Quorlen", "the auto-close result file", "terminal/shell/result_file.cpp", kPlacesTest},
    // A reversal the processor declined is the reversal's decline ("REV
    // DECLINED"), not the request's.
    {"Quorlen", "the state of a stored row of unknown outcome in the look-ups and the reports",
     "common/store/unknown_outcome_row.cpp terminal/reports/item_no_lookup.cpp", kPlacesTest},
    // The service's own counts and status names of its transactions.
    {"Quorlen", "the EFSNet host reports' counts and the EFSNet look-up's status choice",
     "terminal/reports/reports_window_pages.cpp terminal/reports/reports_efsnet_pages.cpp "
     "terminal/reports/report_layouts.cpp terminal/reports/concord_tran_lookup.cpp",
     "the EFSNet service's words: ConcordReport and ConcordTranLookup tests"},
    // The processing server.
    {"QorlnSrv", "the comma-separated answer, in a file and over the TCP port", "", kFormsTest},
    {"QorlnSrv", "the XML answer", "", kFormsTest},
    {"QorlnSrv", "the fixed-record answer", "server/intake/pccharge_record_layout.cpp", kFormsTest},
    // A training-mode decline is traced as one.
    {"QorlnSrv", "the trace, the monitor's rows and the audit", "server/processing/monitor_trans_process.cpp",
     kFormsTest},
    {"QorlnSrv", "the gift web link's answer", "", "GiftWebServerTest.FailuresAreNotSentOrOfUnknownOutcomeAndSwitchToTheModem"},
    // The maintenance tool.
    {"QVAPNotCaptured", "QVAPNotCaptured's log line and forced mark",
     "tools/maintenance/not_captured/not_captured_run.cpp",
     "NotCapturedOutcomeTest.EveryOutcomeOfTheTableIsLoggedInItsWordsAndMarkedByIt"},
});

}  // namespace

std::span<const TOutcomePlace> OutcomePlacesTable() { return kOutcomePlaces; }

}  // namespace quorlen
