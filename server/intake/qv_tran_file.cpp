#include "server/intake/qv_tran_file.h"

#include <sys/stat.h>

#include <cctype>

#include "common/base/text_helpers.h"
#include "common/system/transact_log.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/icv_qv_request_file.h"
#include "server/intake/intake_text.h"
#include "server/intake/pccharge_request_file.h"
#include "server/intake/qv_xml_request_file.h"
#include "server/intake/report_query_request_file.h"
#include "server/intake/trace_once.h"

namespace quorlen {

namespace {

struct TFormatRow {
  const char* extension;
  int kind;
  // Null while this server has no reader for the format.
  std::unique_ptr<TRequestFile> (*make)();
};

template <typename TFormat>
std::unique_ptr<TRequestFile> Make() {
  return std::make_unique<TFormat>();
}

// Compared in this order.
const TFormatRow kFormats[] = {
    {"QVXMLREQ", fkReportQuery, &Make<TQVXMLReportRequestFile>},
    {"INP", fkPCCharge, &Make<TPCChargeRequestFile>},
    {"REQ", fkICVQV, &Make<TICVQVRequestFile>},
    {"QVR", fkXML, &Make<TQVXMLRequestFile>},
};

const TFormatRow* FindFormat(const std::string& fileName) {
  const std::string extension = TQVTranFile::GetExtension(fileName);
  for (const TFormatRow& row : kFormats) {
    if (extension == row.extension) return &row;
  }
  return nullptr;
}

}  // namespace

std::string TQVTranFile::GetExtension(const std::string& fileName) {
  const auto separator = fileName.find_last_of("/\\");
  const std::string name = separator == std::string::npos ? fileName : fileName.substr(separator + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return UpperCase(name.substr(dot + 1));
}

int TQVTranFile::GetFileKind(const std::string& fileName) {
  const TFormatRow* row = FindFormat(fileName);
  return row != nullptr ? row->kind : fkNone;
}

bool TQVTranFile::Load(TRequest& request) {
  format_.reset();
  const TFormatRow* row = FindFormat(request.GetFileName());
  if (row == nullptr) return false;
  if (row->make == nullptr) {
    // It stays where it is and is met again on every pass.
    TraceOnce("no reader", request.GetFileName(),
              "Request not processed, no reader for its format: " + request.GetFileName());
    return false;
  }
  format_ = row->make();
  return format_->Load(request);
}

int TQVTranFile::Count() { return format_ != nullptr ? format_->Count() : 0; }

bool TQVTranFile::GetTran(int index, TQVTran& tran) {
  return format_ != nullptr && format_->GetTran(index, tran);
}

std::string TQVTranFile::AuditLocation(const TQVTran& tran) const {
  if (tran.REQUESTKIND == rkIP) return tran.CLIENTADDRESS;
  if (format_ != nullptr) return format_->GetFolder() + format_->GetBaseName();
  return tran.REQUESTFOLDER + tran.REQUESTBASENAME;
}

void TQVTranFile::AddAnswer(TQVTran& tran) {
  TRequestFile::AuditAnswer(tran, AuditLocation(tran));
  if (format_ == nullptr) return;
  format_->NoteAnswered(tran);
  format_->AddTransactionResultToAnswerFile(tran);
}

bool TQVTranFile::Finish(TRequest& request) {
  if (format_ == nullptr) return false;
  format_->Finish(request);
  return true;
}

void TQVTranFile::Clear() { format_.reset(); }

bool TQVTranFile::DescribeHeldRequest(const std::string& holdPath, THeldRequest& held) {
  const auto separator = holdPath.find_last_of('/');
  const auto dot = holdPath.rfind('.');
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return false;
  const std::string extension = UpperCase(holdPath.substr(dot));
  for (const TFormatRow& row : kFormats) {
    if (row.make == nullptr) continue;
    const std::unique_ptr<TRequestFile> format = row.make();
    const TRequestFileProtocol* protocol = format->Protocol();
    if (protocol == nullptr || UpperCase(protocol->holdExtension) != extension) continue;
    const std::string base = holdPath.substr(0, dot);
    held = THeldRequest();
    held.requestPath = base + protocol->requestExtension;
    held.holdPath = holdPath;
    held.answerPath = base + protocol->answerExtension;
    held.protocol = protocol;
    held.holdFill = format->HoldFileFill();
    std::string content;
    ReadFolderFile(holdPath, content, &held.holdIdentity);
    held.total = format->CountRequestTransactions(HeldRequestText(content));
    std::string journal;
    struct stat st;
    if (::lstat((base + ".qvh").c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      held.journalPath = base + ".qvh";
      ReadFolderFile(held.journalPath, journal);
      held.answered = format->CountJournalAnswers(journal);
      // Every transaction answered: the answers stand for the whole answer.
      if (held.total > 0 && held.answered == held.total) held.answer = format->AnswerFromJournal(journal);
    }
    return true;
  }
  return false;
}

}  // namespace quorlen
