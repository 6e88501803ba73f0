/*
 * Turns report rows into data packet files and reads the detail packet back. Both writers hand
 * PlaceDataPacket a callback that adds the rows through a TDataPacketWriter; a failed load is
 * marked in the packet and traced first, and whatever rows the list holds still follow. Reading
 * goes the other way: each row's values fill the slots by position, AddRow appends them, and the
 * settled marks are worked out once the rows are there.
 */
#include "common/reports/report_data_packet.h"

#include "common/reports/data_packet.h"
#include "common/reports/report_detail_items.h"
#include "common/store/gift_detail_items.h"
#include "common/store/host_total_mark.h"
#include "common/system/transact_log.h"

namespace quorlen {

namespace {

// The attribute of each detail slot when rows are read back (slots 1 to 47);
// the packet written carries 44 of them.
constexpr TDataPacketField kDetailRowAttributes[] = {
    {"FILEVERSION"},      {"TRANTYPE"},        {"KEYED"},           {"ACCOUNT", true},
    {"EXP"},              {"VERBIAGE"},        {"ITEMNUM"},         {"BATCHNUM"},
    {"BATCHAMOUNT"},      {"DATE"},            {"TIME"},            {"ACTIONCODE"},
    {"APPROVALCODE"},     {"APPROVEDAMOUNT"},  {"APPROVEDAMOUNT2"}, {"TRACKDATA"},
    {"RECEIPTNO"},        {"CUSTOMERID", true}, {"STATECODE", true}, {"SHIFTID"},
    {"CLERKID"},          {"AUTHCHAR"},        {"AUTHTRANSID"},     {"AVSRESULT"},
    {"CVV2RESULT"},       {"CUSTOMCLERK"},     {"CUSTOMRCPT"},      {"CUSTOMREGISTER"},
    {"POSENTRYMODE"},     {"MARKETDATA"},      {"MERCHANTTYPE"},    {"MERCHANTID"},
    {"BANKID"},           {"ROUTINGDATA"},     {"ACQUIRERREFDATA"}, {"REVERSALNUMBER"},
    {"XACCOUNT"},         {"CCTYPE"},          {"LOCALDATE"},       {"LOCALTIME"},
    {"MICR", true},       {"CHECK_ACCOUNTNO", true}, {"CHECK_ROUTINGDATA", true}, {"CHECK_CHECKNO"},
    {"DEBITACCOUNTTYPE"}, {"DEBITREFERENCENUM"}, {"DEBITTRACENUM"},
};

void TraceFailedLoad(const std::string& message) { TransactLog(true, 0, "ERROR: SaveAsDataPacket- " + message); }

}  // namespace

bool TReportDetailItems::SaveAsDataPacket(const std::string& folder, const std::string& name,
                                          const std::string& extension) {
  return PlaceDataPacket(folder, name, extension, DetailPacketFields(), [this](TDataPacketWriter& packet) {
    if (loadFailed_) {
      packet.MarkFailed();
      TraceFailedLoad(loadError_);
    }
    for (int i = 0; i < Count(); ++i) {
      const TReportDetailItemsColumn& row = GetColumn(i);
      if (PacketWithMarks || !HostTotalLacks(row[dcVERBIAGE])) {
        packet.AddRow(row.Texts);
        continue;
      }
      // A point of sale reads the host's own text.
      auto texts = row.Texts;
      // Changed in a copy, since row refers to the list's shared cursor.
      texts[dcVERBIAGE] = HostVerbiage(texts[dcVERBIAGE]);
      packet.AddRow(texts);
    }
  });
}

bool TReportDetailItems::LoadFromDataPacket(const std::string& path, TDataPacketRead* readOut) {
  ClearRows();
  ReportRecord::TTexts texts;
  const TDataPacketRead read = ReadDataPacket(path, kDetailRowAttributes, [&](const std::vector<std::string>& values) {
    // Value i belongs to slot i + 1, so kDetailRowAttributes must keep the order of TReportSlot:
    // its 36th entry, REVERSALNUMBER, fills slot 36.
    for (size_t i = 0; i < values.size(); ++i) texts[i] = values[i];
    AddRow(texts);
  });
  // The callback adds rows while the file is still being read, so a failed read drops them here to
  // leave the list empty.
  if (!read.Loaded) ClearRows();
  MarkSettledRows();
  if (readOut != nullptr) *readOut = read;
  return read.Loaded;
}

bool SaveAsDataPacket(TReportGCDetailItems& items, const std::string& folder, const std::string& name,
                      const std::string& extension, const std::string& loadError) {
  return PlaceDataPacket(folder, name, extension, GiftDetailPacketFields(), [&](TDataPacketWriter& packet) {
    // The caller passes in the load's message; an empty one means that the load succeeded, and the
    // packet stays unmarked.
    if (!loadError.empty()) {
      packet.MarkFailed();
      TraceFailedLoad(loadError);
    }
    for (int i = 0; i < items.Count(); ++i) packet.AddRow(items.GetItem(i).Texts);
  });
}

}  // namespace quorlen
