#include "server/intake/qv_tran_file.h"

#include <cctype>
#include <mutex>
#include <set>

#include "common/text_helpers.h"
#include "common/transact_log.h"
#include "server/intake/icv_qv_request_file.h"
#include "server/intake/intake_text.h"
#include "server/intake/pccharge_request_file.h"
#include "server/intake/qv_xml_request_file.h"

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
    {"QVXMLREQ", fkReportQuery, nullptr},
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

// A request of a format this server cannot read stays where it is and is
// found again on every pass; it is reported once, not on every pass.
void TraceUnreadOnce(const std::string& fileName) {
  static std::mutex lock;
  static std::set<std::string> reported;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!reported.insert(fileName).second) return;
  }
  TransactLog(true, 0, "Request not processed, no reader for its format: " + fileName);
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
    TraceUnreadOnce(request.GetFileName());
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
  if (format_ != nullptr) format_->AddTransactionResultToAnswerFile(tran);
}

bool TQVTranFile::Finish(TRequest& request) {
  if (format_ == nullptr) return false;
  format_->Finish(request);
  return true;
}

void TQVTranFile::Clear() { format_.reset(); }

}  // namespace quorlen
