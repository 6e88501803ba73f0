// The EFSNet list of a computer without the transaction database: the same
// rows, asked of the processing server with a report query and read back
// from its data packet.
#include <array>

#include "common/store/concord_local_transactions.h"
#include "common/store/report_query_path.h"

namespace quorlen {

namespace {

std::array<TDataPacketField, cfFieldCount> MakeFields() {
  std::array<TDataPacketField, cfFieldCount> fields{};
  const auto& names = ConcordFieldNames();
  for (size_t i = 0; i < fields.size(); ++i) {
    fields[i].Name = names[i];
    fields[i].CardData = i == cfACCOUNTNUMBER || i == cfMICR;
  }
  return fields;
}

// "yymmdd" or "yyyymmdd" as "MM-DD-YY"; empty for another length.
std::string QueryDate(const std::string& date) {
  if (date.size() != 6 && date.size() != 8) return {};
  const std::string yymmdd = date.substr(date.size() - 6);
  return yymmdd.substr(2, 2) + "-" + yymmdd.substr(4, 2) + "-" + yymmdd.substr(0, 2);
}

}  // namespace

std::span<const TDataPacketField> ConcordPacketFields() {
  static const std::array<TDataPacketField, cfFieldCount> fields = MakeFields();
  return fields;
}

bool TConcordLocalTransactions::LoadFromServer() {
  ClearRows();
  // The kind, the batch list and the options belong to the card detail
  // query of the same layout; this one sends them empty and "F", or names
  // the gift calls as its kind when it wants them.
  const std::vector<std::string> query = {"REPORTDETAIL", GiftCalls ? kGiftCallsQueryKind : "",
                                          QueryDate(StartDate), QueryDate(EndDate), "", "F", "F", "F", MerchantID};
  AskReportQuery(query, [this](const std::string& answer) {
    TConcordTexts texts;
    const TDataPacketRead read = ReadDataPacket(answer, ConcordPacketFields(), [&](const std::vector<std::string>& values) {
      for (size_t i = 0; i < texts.size(); ++i) texts[i] = i < values.size() ? values[i] : std::string();
      rows_.push_back(std::make_unique<ReportConcordLocalTransRecord>(texts));
    });
    if (!read.Loaded) rows_.clear();
  });
  Count = static_cast<int>(rows_.size());
  return Count > 0;
}

}  // namespace quorlen
