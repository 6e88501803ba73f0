/*
 * Turns a comma-separated query, from a request file or an IP connection, into a filled
 * transaction record. Load puts the request's lines in place, first renaming a file that is not
 * held yet; GetTran then splits one line into fields_, lets the filler for its query name read
 * them by position, and has CompleteTran add default dates and the request's origin. Load must
 * therefore come before Count and GetTran, and fields_ describes only the line parsed last.
 */
#include "server/intake/report_query_request_file.h"

#include <sys/stat.h>

#include <exception>

#include "common/base/text_helpers.h"
#include "common/system/transact_log.h"
#include "platform/clock.h"
#include "server/intake/icv_qv_request_file.h"
#include "server/intake/intake_text.h"

namespace quorlen {

namespace {

// The empty texts belong to creating and placing an answer and deleting the hold, steps this
// format does not trace itself.
constexpr TRequestFileProtocol kReportQueryProtocol = {
    .requestExtension = ".QVXMLREQ",
    .holdExtension = ".QVXMLHLD",
    .answerExtension = ".QVXMLANS",
    .renameToHoldStep = "RenameReqToHld",
    .loadingTrace = "Loading Req file ",
    .creatingTrace = "",
    .deletingTrace = "",
    .tracedHoldExtension = ".QVXMLHLD",
    .deleteHoldStep = "",
    .renameToAnswerStep = "",
    .renameToAnswerErrorStep = "",
};

// Callers upper-case the field first, so "y" counts as true, while "YES", "1" and an empty field
// count as false.
bool IsTrue(const std::string& field) { return field == "T" || field == "Y"; }

}  // namespace

bool TQVXMLReportRequestFile::Claim(TRequest& request) {
  if (request.GetKind() != TRequest::kFileRequest || request.IsHeld()) return true;
  TQVXMLReportRequestFile file;
  file.TakeRequest(request);
  if (!file.RenameReqToHld()) return false;
  // Marked only after the rename succeeded: a failed claim leaves the request unheld, and a later
  // call skips a second rename.
  request.MarkHeld();
  return true;
}

bool TQVXMLReportRequestFile::Load(TRequest& request) {
  TakeRequest(request);
  if (requestKind_ == TRequest::kFileRequest) return Claim(request) && LoadHldFile();
  if (requestKind_ == TRequest::kIPRequest) {
    // The text is not split, so Count is 1 for an IP request even when its text is empty.
    requestLines_.assign(1, request.GetRequestText());
    return true;
  }
  return false;
}

bool TQVXMLReportRequestFile::RenameReqToHld() {
  try {
    return RenameRequestToHold(kReportQueryProtocol);
  } catch (const std::exception& e) {
    TraceError("RenameReqToHld", e);
    return false;
  }
}

bool TQVXMLReportRequestFile::LoadHldFile() {
  try {
    const std::string hold = SiblingPath(kReportQueryProtocol.holdExtension);
    struct stat st;
    // A missing hold file gets its own trace line here, before any read is tried.
    if (::lstat(hold.c_str(), &st) != 0) {
      TransactLog(false, 1, "Invalid file: " + folder_ + baseName_ + kReportQueryProtocol.holdExtension);
      return false;
    }
    TransactLog(false, 1, kReportQueryProtocol.loadingTrace + folder_ + baseName_ + kReportQueryProtocol.holdExtension);
    std::string text;
    ReadRequestFile(hold, text);
    requestLines_ = SplitTextLines(text);
    // Done before the caller can ask Count, so the indexes given to GetTran refer to the lines
    // that remain.
    DropBlankRequestLines();
    return true;
  } catch (const std::exception& e) {
    TraceError("LoadHldFile", e);
    return false;
  }
}

int TQVXMLReportRequestFile::Count() { return static_cast<int>(requestLines_.size()); }

bool TQVXMLReportRequestFile::ParseFile(int index, TQVTran& tran) {
  try {
    TransactLog(false, 1, "Parsing Req file " + baseName_);
    // Indexes start at 0: with two lines, 0 and 1 pass and 2 is refused. The negative check must
    // precede the cast to an unsigned type.
    if (index < 0 || index >= Count()) {
      TransactLog(true, 1, "Invalid Reques file line " + baseName_);
      return false;
    }
    const std::string& line = requestLines_[static_cast<std::size_t>(index)];
    tran.REQUESTLINE = line;
    // The one comma-text rule of the comma-separated requests.
    fields_ = TICVQVRequestFile::SplitLine(line);
    return true;
  } catch (const std::exception& e) {
    TraceError("ParseFile", e);
    return false;
  }
}

std::string TQVXMLReportRequestFile::DebugTestTransaction(int) {
  try {
    // An empty field list yields an empty name, which GetTran then reports as unrecognized; the
    // index plays no part.
    return fields_.empty() ? std::string() : fields_.at(0);
  } catch (const std::exception& e) {
    TraceError("DebugTestTransaction", e);
    return {};
  }
}

bool TQVXMLReportRequestFile::GetTran(int index, TQVTran& tran) {
  // One record serves every line of the file: an earlier line's query must
  // not run again for a line that names none.
  tran.TRANSACTIONTYPE = ttNone;
  tran.ClearResults();
  // Leaving here skips CompleteTran, so the record keeps type ttNone and gets no request origin.
  if (!ParseFile(index, tran)) return false;
  try {
    const std::string name = DebugTestTransaction(index);
    if (name == "REPORTDETAIL") {
      GetReportQuery(tran);
    } else if (name == "GETCLIENTINFO") {
      GetClientInfoQuery(tran);
    } else if (name == "GIFTREPORTDETAIL") {
      GetGiftReportQuery(tran);
    } else {
      // This branch still completes the record and returns true, so a caller has to look at
      // RESULT_SUCCESS as well.
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = "Unrecognized transaction file format";
    }
    tran.REQUESTFORMAT = rfReportQuery;
    CompleteTran(tran);
    return true;
  } catch (const std::exception& e) {
    // A line with too few fields ends here, already traced once by its filler.
    TraceError("GetTran", e);
    tran.RESULT_SUCCESS = false;
    tran.RESULT_DESCRIPTION = "Error reading transaction request";
    return false;
  }
}

// at() throws on a missing field, so the line needs at least nine fields, 0 to 8; empty ones are
// accepted.
void TQVXMLReportRequestFile::GetReportQuery(TQVTran& tran) {
  try {
    tran.TRANSACTIONTYPE = ttReportDetailQuery;
    tran.REPORTFILTERTYPE = UpperCase(fields_.at(1));
    tran.REPORTSTARTDATE = UpperCase(fields_.at(2));
    tran.REPORTENDDATE = UpperCase(fields_.at(3));
    tran.REPORTBATCHLIST = UpperCase(fields_.at(4));
    tran.REPORTOPTION1 = IsTrue(UpperCase(fields_.at(5)));
    tran.REPORTOPTION2 = IsTrue(UpperCase(fields_.at(6)));
    tran.REPORTOPTION3 = IsTrue(UpperCase(fields_.at(7)));
    tran.MERCHANTID = UpperCase(fields_.at(8));
    // The size test makes the tenth field optional: a nine-field line gives false instead of an
    // exception.
    tran.REPORTWITHMARKS = fields_.size() > 9 && IsTrue(UpperCase(fields_.at(9)));
  } catch (const std::exception& e) {
    TraceError("GetReportQuery", e);
    // Passed on so that GetTran marks the record failed rather than completing a half-filled one.
    throw;
  }
}

void TQVXMLReportRequestFile::GetClientInfoQuery(TQVTran& tran) { tran.TRANSACTIONTYPE = ttMerchantListQuery; }

// Needs fields 0 to 4; anything after them is ignored.
void TQVXMLReportRequestFile::GetGiftReportQuery(TQVTran& tran) {
  try {
    tran.TRANSACTIONTYPE = ttGiftReportDetailQuery;
    tran.REPORTFILTERTYPE = UpperCase(fields_.at(1));
    tran.REPORTSTARTDATE = UpperCase(fields_.at(2));
    tran.REPORTENDDATE = UpperCase(fields_.at(3));
    tran.REPORTBATCHLIST = UpperCase(fields_.at(4));
  } catch (const std::exception& e) {
    TraceError("GetGiftReportQuery", e);
    throw;
  }
}

void TQVXMLReportRequestFile::CompleteTran(TQVTran& tran) {
  // Read once, so both defaults name the same day even around midnight.
  const std::string today = FormatDateTime("mm-dd-yyyy", LocalNow());
  if (tran.REPORTSTARTDATE.empty()) tran.REPORTSTARTDATE = today;
  if (tran.REPORTENDDATE.empty()) tran.REPORTENDDATE = today;
  tran.REQUESTBASENAME = baseName_;
  tran.REQUESTFOLDER = folder_;
  tran.REQUESTKIND = requestKind_;
  tran.CLIENTADDRESS = clientAddress_;
}

}  // namespace quorlen
