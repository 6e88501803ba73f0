#pragma once
// The report-query format: a ".QVXMLREQ" file in which a terminal or
// point-of-sale software asks the server for data instead of a transaction.
// Each line is one query of comma-separated fields named by its first field:
// "REPORTDETAIL" (type 30), "GETCLIENTINFO" (31), "GIFTREPORTDETAIL" (32).
// The query thread answers them with data packets (".QVXMLANS"), so this
// format writes no answer of its own.
#include <string>
#include <vector>

#include "server/intake/request_file.h"

namespace quorlen {

class TQVXMLReportRequestFile : public TRequestFile {
 public:
  TQVXMLReportRequestFile() = default;

  // Takes a query file into its hold state (".QVXMLHLD"): true when this
  // caller took it now or took it before (the request is then marked held),
  // false when it could not (gone: another taker has it, or the client took
  // it back; or refused, traced). True for an IP request.
  static bool Claim(TRequest& request);
  // Takes the query file into its hold state unless it is held already and
  // reads its lines; an IP request's text is its one line.
  bool Load(TRequest& request) override;
  int Count() override;
  // Parses line `index` and fills the record, whose type code and results
  // are reset first. True also for a query name it does not know (the record
  // then has no type); false when the line cannot be read.
  bool GetTran(int index, TQVTran& tran) override;
  // Field 0 of the line parsed last.
  std::string DebugTestTransaction(int index) override;

  // The fields of the line parsed last.
  const std::vector<std::string>& Fields() const { return fields_; }

 private:
  bool RenameReqToHld();
  bool LoadHldFile();
  bool ParseFile(int index, TQVTran& tran);
  void GetReportQuery(TQVTran& tran);
  void GetClientInfoQuery(TQVTran& tran);
  void GetGiftReportQuery(TQVTran& tran);
  void CompleteTran(TQVTran& tran);

  std::vector<std::string> fields_;
};

}  // namespace quorlen
