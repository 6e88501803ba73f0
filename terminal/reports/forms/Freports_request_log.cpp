// The request-file log page: shown and hidden by its hidden command, read
// behind the installation's access value.
#include <QLineEdit>
#include <QPlainTextEdit>

#include "common/forms/qt_text.h"
#include "common/settings/vskkdr_ini.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/request_file_log.h"

namespace quorlen {

void TfrmReports::RequstFileLog1Click() {
  if (!PageTabVisible(TReportPage::RequestFileLog)) {
    SetActivePage(TReportPage::RequestFileLog);
    return;
  }
  SetPageTabVisible(TReportPage::RequestFileLog, false);
  // The detail page of the credit group in force: with EFSNet the first
  // processor's detail page is never shown.
  SetActivePage(EFSNetCredit(*Settings) ? TReportPage::ConcordDetail : TReportPage::Detail);
}

void TfrmReports::btnLoadReqFileLogClick() {
  std::vector<std::string> lines;
  if (!LoadRequestFileLog(FromQString(txtReqFileLogPassword->text()), lines)) return;
  mmoReqFileLog->clear();
  for (const std::string& line : lines) mmoReqFileLog->appendPlainText(ToQString(line));
}

}  // namespace quorlen
