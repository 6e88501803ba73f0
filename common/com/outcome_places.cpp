#include "common/com/outcome_places.h"

#include <array>

namespace quorlen {

namespace {

constexpr const char* kPlacesTest = "OutcomePlacesTest.EveryPlaceTellsEveryOutcomeInTheTablesWords";
constexpr const char* kFormsTest = "OutcomeWordsTest.EveryOutcomeIsToldInItsOwnWordsInEveryForm";
constexpr const char* kPagesWalk = "OutcomeFormsWalkTest.EveryPageTellsEveryAnsweredOutcomeInTheTablesWords";

constexpr auto kOutcomePlaces = std::to_array<TOutcomePlace>({
    // The clerk's terminal.
    {"Quorlen", "the clerk's box on a card, debit or check page",
     "common/com/outcome_words.h common/com/outcome_words.cpp terminal/shell/answer_display.cpp "
     "terminal/shell/forms/terminal_process.cpp",
     kPlacesTest, kPagesWalk},
    {"Quorlen", "the clerk's box on a gift page",
     "common/com/outcome_words.cpp terminal/shell/answer_display.cpp terminal/shell/forms/terminal_process.cpp",
     kPlacesTest, kPagesWalk},
    {"Quorlen", "the customer display of the PIN pad",
     "terminal/shell/pin_pad_texts.h terminal/shell/answer_display.cpp terminal/shell/echeck_process.cpp",
     kPlacesTest, kPagesWalk},
    {"Quorlen", "the card and gift receipt, printed for an approval only",
     "terminal/receipts/receipt_lines.cpp terminal/shell/forms/terminal_process.cpp", kPlacesTest, kPagesWalk},
    {"Quorlen", "the e-check page's boxes: the verification, the override and the void",
     "terminal/shell/echeck_process.cpp terminal/shell/answer_display.cpp", kPlacesTest, kPagesWalk},
    {"Quorlen", "the e-check receipt", "terminal/shell/answer_display.cpp terminal/receipts/receipt_lines.cpp",
     kPlacesTest, kPagesWalk},
    {"Quorlen",
     "the settlement page's box: batch balance, force balance, totals review, gift close, e-check deposit",
     "terminal/shell/forms/Fsettle.cpp terminal/shell/answer_display.cpp", kPlacesTest, kPagesWalk},
    {"Quorlen", "the auto-close result file", "terminal/shell/result_file.cpp", kPlacesTest},
    // A reversal the processor declined is the reversal's decline ("REV
    // DECLINED"), not the request's.
    {"Quorlen", "the state of a stored row of unknown outcome in the look-ups and the reports",
     "common/store/unknown_outcome_row.cpp common/store/reversal_notes.cpp common/store/due_reversal_rows.cpp "
     "terminal/reports/item_no_lookup.cpp",
     kPlacesTest},
    // The service's own counts and status names of its transactions.
    {"Quorlen", "the EFSNet host reports' counts and the EFSNet look-up's status choice",
     "terminal/reports/reports_window_pages.cpp terminal/reports/reports_efsnet_pages.cpp "
     "terminal/reports/report_layouts.cpp terminal/reports/concord_tran_lookup.cpp",
     "the EFSNet service's words: ConcordReport and ConcordTranLookup tests"},
    // The processing server.
    // The note of a reversal the processor declined, in every answer form.
    {"QorlnSrv", "the comma-separated answer, in a file and over the TCP port", "common/com/link_failures.h",
     kFormsTest},
    {"QorlnSrv", "the XML answer", "", kFormsTest},
    {"QorlnSrv", "the fixed-record answer", "server/intake/pccharge_record_layout.cpp", kFormsTest},
    // A training-mode decline is traced as one; a reversal's own decline is
    // the reversal's.
    {"QorlnSrv", "the trace, the monitor's rows and the audit",
     "server/processing/monitor_trans_process.cpp server/processors/base/processing_texts.h "
     "server/processors/base/due_reversals.cpp server/processors/first/twl_transactions.cpp",
     kFormsTest},
    // Declines before any call, each a decline indeed: nothing went out.
    {"QorlnSrv", "the warning that requests are refused before any call (no room for their outcome, no journal, "
     "no card-data key, a database not the installation's)",
     "common/store/call_journal.cpp common/store/card_key_ready.cpp common/store/database_identity.cpp "
     "common/store/outcome_room.cpp",
     "refused before any call: CallJournalTest, CardKeyReadyTest, DatabaseIdentityTest, OutcomeRoomTest"},
    {"QorlnSrv", "the EFSNet service's own text of a result code", "common/efsnet/efsnet_result_codes.cpp",
     "the EFSNet service's words: EFSNetCallsTest"},
    {"QorlnSrv", "the offline mode's warning that its approvals are the server's, not the processor's",
     "server/shell/forms/Foffline.cpp", "a warning of what the processor may do later: ServerFormTextsTest"},
    // A replayed line the processor declined, its outcome unknown or its
    // reversal declined: each in its own words, in the trace and the audit.
    {"QorlnSrv", "the offline replay's word for where each line went, and a completion's refusal of an original "
     "the processor did not approve when it was sent",
     "server/intake/replay_line_places.cpp server/processing/offline_approvals.cpp",
     "the replay's own words: ReplayLinePlacesTest, ModeTest"},
    // The link program and the key service.
    {"KdrCom", "KdrCom's audit of a host's answer refused for a request that moves no money",
     "KDRCom/com/retail_frame.cpp", "KdrCom's own words: the tests of KDRCom/com"},
    {"VURazodiru", "the key service's warning that card requests are refused until the key is restored",
     "tools/keyservice/key_sign.cpp", "refused before any call: the key service's tests"},
    {"QorlnSrv", "the gift web link's answer", "", "GiftWebServerTest.FailuresAreNotSentOrOfUnknownOutcomeAndSwitchToTheModem"},
    // The maintenance tool.
    {"QVAPNotCaptured", "QVAPNotCaptured's log line and forced mark",
     "tools/maintenance/not_captured/not_captured_run.cpp",
     "NotCapturedOutcomeTest.EveryOutcomeOfTheTableIsLoggedInItsWordsAndMarkedByIt"},
});

}  // namespace

std::span<const TOutcomePlace> OutcomePlacesTable() { return kOutcomePlaces; }

}  // namespace quorlen
