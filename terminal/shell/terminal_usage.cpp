/*
 * Puts together the terminal's help text from a fixed opening, the lines SwitchHelpLines makes of
 * a constant table, and a fixed close about matching and exit statuses. The table is plain text
 * and parses nothing, so a switch added, renamed or dropped where the command line is read has to
 * be changed here by hand as well.
 */
#include "terminal/shell/terminal_usage.h"

#include "common/system/program_start.h"

namespace quorlen {

namespace {

// The array takes its size from its rows, so a new switch needs just a row. Adjoining literals
// with no comma between them form one string, as in the long value lists; a comma there would
// split the text into separate initializers.
constexpr TSwitchHelp kSwitchHelp[] = {
    {"/TRANSACTIONTYPE:TYPE",
     "the page: PURCHASE (the default), DEBITPURCHASE, FORCE, GIFTREDEEM, RETURN, DEBITRETURN, GIFTRETURN, "
     "PREAUTH, GIFTISSUE or GIFTBALANCEINQUIRY"},
    {"/AMOUNT:VALUE", "the amount boxes"},
    {"/ACCOUNT:VALUE", "the card or gift account boxes"},
    {"/EXP:MMYY", "the expiry boxes"},
    {"/ZIP:VALUE", "the ZIP boxes"},
    {"/ADDRESS:VALUE", "the address boxes"},
    {"/RECEIPT:VALUE", "the receipt-number boxes"},
    {"/CLERK:VALUE", "the clerk boxes"},
    {"/APPROVALCODE:VALUE", "the approval box of the Force page"},
    {"/SWIPE:VALUE", "read and kept; no box takes it"},
    {"/AUTOCLOSE", "end the program after the first completed transaction"},
    {"/RESULTFILE:PATH", "write the transaction's outcome to PATH (name=value lines)"},
    {"/REPORT:NAME",
     "print one report and end (report mode): CCDETAIL, CCTOTALS, CCTRANTOTALS, CCTOTALSBYDAY, GIFTDETAIL or "
     "GIFTACTIVITY"},
    {"/STARTDATE:YYYYMMDD", "with /REPORT: the first day of the report (default today)"},
    {"/ENDDATE:YYYYMMDD", "with /REPORT: the last day of the report (default today)"},
    {"/PRINTER:NAME", "with /REPORT: the printer (default the current one)"},
    {"/MERCHANTID:ID", "with /REPORT: the merchant or EFSNet store of a card report"},
    {"/PREVIEW", "with /REPORT: show the report instead of printing it"},
    {"--help, -h", "print this list and end"},
    {"--version", "print the version and end"},
};

}  // namespace

std::string TerminalUsage() {
  std::string text =
      "Usage: Quorlen [switch ...]\n"
      "The clerk's terminal of the Quorlen payment system. Without a switch it opens its window on the\n"
      "Purchase page; the switches choose a page and fill its boxes, or print a report.\n\n";
  // The opening ends in two line breaks, which set the rows off by a blank line.
  text += SwitchHelpLines(kSwitchHelp);
  text +=
      "\nA switch counts wherever its name stands in an argument, in any case, but in the path of /RESULTFILE;\n"
      "another argument is ignored, with a word on standard error, and an unknown switch that begins with -\n"
      "ends the program (status 2).\n"
      "Status 1: the terminal cannot run (no display, the system root out of reach), and says why.\n";
  return text;
}

}  // namespace quorlen
