#pragma once
// The first processor's card transactions of one merchant, one row per
// transaction, for a date range or a set of batches: the data of the detail
// report text, of the detail data packet that answers a report query, and of
// the totals reports built on it. The server always loads from its own
// database: a report query to itself would wait on its own request loop.
#include <array>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings/vskkdr_ini.h"
#include "common/store/data_packet.h"
#include "common/reports/row_memory.h"
#include "common/store/qv_database.h"
#include "platform/clock.h"

namespace quorlen {

class TQVEncrypt;

// Slot numbers of a detail row (1-based).
enum TReportSlot : int {
  rsFileVersion = 1,
  rsTranType,
  rsKeyed,
  rsAccount,
  rsExp,
  rsVerbiage,
  rsItemNum,
  rsBatchNum,
  rsBatchAmount,
  rsDate,
  rsTime,
  rsActionCode,
  rsApprovalCode,
  rsApprovedAmount,
  rsApprovedAmount2,
  rsTrackData,
  rsReceiptNo,
  rsCustomerID,
  rsStateCode,
  rsShiftID,
  rsClerkID,
  rsAuthChar,
  rsAuthTransID,
  rsAVSResult,
  rsCVV2Result,
  rsCustomClerk,
  rsCustomRcpt,
  rsCustomRegister,
  rsPOSEntryMode,
  rsMarketData,
  rsMerchantType,
  rsMerchantID,
  rsBankID,
  rsRoutingData,
  rsAcquirerRefData,
  rsReversalNumber,
  rsXAccount,
  rsCCType,
  rsLocalDate,
  rsLocalTime,
  rsMICR,
  rsCheckAccountNo,
  rsCheckRoutingData,
  rsCheckCheckNo,
  rsDebitAccountType,
  rsDebitReferenceNum,
  rsDebitTraceNum,
  // The stored row's id and its QVTRANSTATUS, which only the not-captured
  // tool reads (its forced mark); no packet or text carries them.
  rsQVID,
  rsQVTranStatus,
  // What settled a row of unknown outcome ("a void, item 1234"), found from
  // the rows loaded with it (open_unknown_outcomes.h); read from no column and
  // carried by no packet, so every load finds it again.
  rsSettledBy,
};

// One row: its 0-based load position and 50 text slots, numbered 1 to 50.
// The texts live in one block per row, after the table of where each slot
// ends, so a list of a million rows costs about the size of its texts. The
// block comes from the memory the row is made with (a list's own, or the
// heap) and goes back to it.
class ReportRecord {
 public:
  static constexpr int kSlotCount = 50;
  using TTexts = std::array<std::string, kSlotCount>;

  explicit ReportRecord(std::pmr::memory_resource* memory = std::pmr::get_default_resource()) : memory_(memory) {}
  ~ReportRecord() { Free(); }
  ReportRecord(ReportRecord&& other) noexcept;
  ReportRecord& operator=(ReportRecord&& other) noexcept;
  ReportRecord(const ReportRecord&) = delete;
  ReportRecord& operator=(const ReportRecord&) = delete;

  int RowNumber = 0;

  // Slot n (1 to 50); raises std::out_of_range for another n.
  std::string_view Slot(int n) const;
  void SetSlot(int n, std::string_view value);
  // All 50 slots at once (slot 1 at index 0).
  void Assign(const TTexts& texts);

 private:
  using TViews = std::array<std::string_view, kSlotCount>;
  void Build(const TViews& texts);
  void Free();
  size_t End(int index) const;

  std::pmr::memory_resource* memory_;
  // The slot ends, each of endWidth_ bytes (1, 2 or 4: the fewest that hold
  // the texts' whole length), then the texts.
  char* block_ = nullptr;
  uint32_t blockSize_ = 0;
  uint8_t endWidth_ = 1;
};

static_assert(rsSettledBy <= ReportRecord::kSlotCount);

// Positions of the row cursor's texts, which are the fields of the detail
// data packet in their order.
enum TDetailColumn : int {
  dcFILEVERSION = 0, dcTRANTYPE, dcKEYED, dcACCOUNT, dcEXP, dcVERBIAGE, dcITEMNUM, dcBATCHNUM,
  dcBATCHAMOUNT, dcDATE, dcTIME, dcACTIONCODE, dcAPPROVALCODE, dcAPPROVEDAMOUNT, dcAPPROVEDAMOUNT2,
  dcTRACKDATA, dcRECEIPTNO, dcCUSTOMERID, dcSTATECODE, dcSHIFTID, dcCLERKID, dcAUTHCHAR, dcAUTHTRANSID,
  dcAVSRESULT, dcCVV2RESULT, dcCUSTOMCLERK, dcCUSTOMRCPT, dcCUSTOMREGISTER, dcPOSENTRYMODE,
  dcMARKETDATA, dcMERCHANTTYPE, dcMERCHANTID, dcBANKID, dcROUTINGDATA, dcACQUIRERREFDATA, dcXACCOUNT,
  dcCCTYPE, dcDEBITACCOUNTTYPE, dcDEBITREFERENCENUM, dcDEBITTRACENUM, dcMICR, dcCHECK_ACCOUNTNO,
  dcCHECK_ROUTINGDATA, dcCHECK_CHECKNO,
  dcColumnCount
};

// The row cursor: 44 texts copied from one row. REVERSALNUMBER, LOCALDATE
// and LOCALTIME are not reachable through it.
class TReportDetailItemsColumn {
 public:
  static constexpr int kCount = dcColumnCount;
  // The field name of each position ("FILEVERSION" ... "CHECK_CHECKNO").
  static const std::array<const char*, kCount>& FieldNames();

  void Assign(const ReportRecord& row);
  void Clear();
  const std::string& operator[](TDetailColumn c) const { return Texts[c]; }

  std::array<std::string, kCount> Texts;
  // The row's rsSettledBy: not one of the packet's fields.
  std::string SettledBy;
};

// True when a row's batch amount is left out of the printouts: it shows as
// "$0.00" and the row was declined or is a pre-authorisation.
bool BatchAmountHidden(const TReportDetailItemsColumn& row);

// A row whose outcome nobody knows (result code "UNK"). Its amount is in
// APPROVEDAMOUNT2, never in APPROVEDAMOUNT, and it is dated by the local
// time it was made.
bool IsUnknownOutcomeRow(const TReportDetailItemsColumn& row);
// What the result column of a grid or printout shows: the host's text, or,
// for a row of unknown outcome, the short name of its state (its long
// description would widen the column past the page); for an approved row the
// host's batch total lacked (host_total_mark.h), "HOST LACKS".
std::string DetailResultText(const TReportDetailItemsColumn& row);
// A row of unknown outcome, or one the host's batch total lacked: the
// printed detail gives it a line of its own with its state.
bool DetailRowToSettle(const TReportDetailItemsColumn& row);
// A row of unknown outcome that a later void or force settled: its result
// reads "SETTLED", not its reversal state.
bool IsSettledRow(const TReportDetailItemsColumn& row);
// The one line that says what a row's state means to the owner: for a row
// the host's total lacked, what to do; for a settled row, what settled it;
// empty for every other row.
std::string DetailStateNote(const TReportDetailItemsColumn& row);
// A check verification or electronic check: the row has no card, so its
// card type and expiry cells stay blank (not "??" and "0000").
bool IsCheckRow(const TReportDetailItemsColumn& row);
// The card type's code ("V", "MC", ... "??" for a card of unknown type) and
// the expiry as the cells show them; both empty for a check row.
std::string DetailCardCode(const TReportDetailItemsColumn& row);
std::string DetailExpiry(const TReportDetailItemsColumn& row);
// The amount of a row of unknown outcome; empty for every other row.
std::string DetailUnknownAmount(const TReportDetailItemsColumn& row);
// The two amount cells as shown ("$12.34"): the approved amount, blank for a
// row of unknown outcome, and the unknown amount, blank for every other row.
std::string DetailApprovedPennies(const TReportDetailItemsColumn& row);
std::string DetailUnknownPennies(const TReportDetailItemsColumn& row);

// The three keys of one sort: slot numbers, -1 for none.
struct TDetailSortKeys {
  std::array<int, 3> Slots{-1, -1, -1};
};

// Rows compared on the keys; with no first key, by row number alone.
// BATCHAMOUNT and APPROVEDAMOUNT compare as integers, other slots as texts.
int CompareDetailRows(const ReportRecord& a, const ReportRecord& b, const TDetailSortKeys& keys);
// A text read as a whole number; 0 when it is not one.
int64_t DetailTextToInteger(std::string_view text);
// Two texts read as integers (0 when not one): -1, 0 or 1.
int CompareNumericText(std::string_view a, std::string_view b);

class TReportDetailItems {
 public:
  // The first merchant of the merchant settings; the options off.
  TReportDetailItems();
  ~TReportDetailItems();

  // Replaces the rows with those of the filter: "Date Range" (any case)
  // selects from 00:00:00 of the start date to 23:59:59 of the end date,
  // any other kind the listed batches. Reads the database when this is the
  // server or [MULTIUSER] USELOCALMODEM is on; elsewhere it asks the server.
  // A database error raises.
  void Load(const std::string& kind, const std::vector<std::string>& batches, const LocalDateTime& startDate,
            const LocalDateTime& endDate);
  void LoadFromDatabase(const std::string& kind, const std::vector<std::string>& batches,
                        const LocalDateTime& startDate, const LocalDateTime& endDate);
  // The rows of the server's answer to a report query of the filter, the
  // options and the merchant, in the answer's order, not sorted; none when no
  // answer came or it was not a packet. Raises when the query cannot be
  // written or no query path is installed.
  void LoadFromServer(const std::string& kind, const std::vector<std::string>& batches,
                      const LocalDateTime& startDate, const LocalDateTime& endDate);

  // The load's select of the filter for a merchant and bank id (its values
  // in `params`), in the order of the stored local date and time.
  static std::string DetailSelect(const std::string& kind, const std::vector<std::string>& batches,
                                  const LocalDateTime& startDate, const LocalDateTime& endDate,
                                  const std::string& merchantId, const std::string& bankId, TQVParams& params);

  // Sorts by up to three choices (0 to 19; any other value is none); rows
  // with equal keys keep their order. Each sort carries its own keys, so
  // lists may be sorted on several threads at once.
  void Sort(int choice1, int choice2, int choice3);
  // The slot of a sort choice; -1 for a value outside 0 to 19.
  static int SortKeyColumn(int choice);

  // The cursor filled from the row, or cleared for an index outside the rows.
  // The same object every time: the next call overwrites it.
  const TReportDetailItemsColumn& GetColumn(int index);
  void ClearRows() {
    rows_.clear();
    rowMemory_.Release();
  }

  // The load's fix-ups of the two options.
  void UpdateMatchingItemAmount(const std::string& itemNo, const std::string& batchNo, const std::string& amount);
  void UpdateLastSettleItem(const std::string& amount, const std::string& batchAmount);

  // The display name of a stored transaction type code; empty for codes it does not name.
  static std::string TranTypeName(const std::string& code);
  // True when the text holds an "e" and the three characters from the first are "e00".
  static bool HasZeroExponent(std::string_view text);
  static std::string JoinLines(const std::vector<std::string>& lines);

  // Writes the rows as the detail data packet to folder + name + "." +
  // extension (report_data_packet.cpp); true once the answer file is in place.
  bool SaveAsDataPacket(const std::string& folder, const std::string& name, const std::string& extension);
  // Replaces the rows with those of a detail data packet, in document order
  // (the reading half of a load from the server). False, with no rows, for a
  // file that is not a packet; `read`, when given, receives what was read.
  bool LoadFromDataPacket(const std::string& path, TDataPacketRead* read = nullptr);
  // Marks each row of unknown outcome that a later void or force among the
  // rows settled (rsSettledBy); every load does so.
  void MarkSettledRows();
  // Appends the 40-column detail report (report_detail_text.cpp). Always true.
  bool PrintToStrings(std::vector<std::string>& lines, const std::string& subtitle);
  // Writes the rows as a report file of 21 fields and the heading, and
  // returns its full path; the caller deletes it. Only the terminal prints
  // from the file, so this is defined in the terminal's report library
  // (terminal/reports/report_detail_csv.cpp). File errors raise.
  std::string WriteCsvFile(const std::string& heading);

  int Count() const { return static_cast<int>(rows_.size()); }
  const ReportRecord& Row(int index) const { return rows_.at(static_cast<size_t>(index)); }
  // Makes the packet say that the rows could not be loaded (the caller's
  // step before the load failed).
  void MarkLoadFailed(const std::string& message) {
    loadFailed_ = true;
    loadError_ = message;
  }
  // True when the last load raised (ErrorText holds its message).
  bool LastLoadFailed() const { return loadFailed_; }
  // Why the last load gave no rows: its message when it raised, or the text
  // of a load from the server without answer or with an answer that is not
  // a packet or says "F". Empty after every load that succeeded.
  const std::string& ErrorText() const { return loadError_; }

  std::string MerchantID;
  std::string BankID;
  bool HideAdjustments = false;
  bool HidePartialReversals = false;
  bool ReportOption3 = false;
  // The packet's VERBIAGE keeps the marks the store adds to the host's text
  // (host_total_mark.h): for our own terminal, whose owner settles the rows.
  // Off, a point of sale reads the host's text as the host sent it.
  bool PacketWithMarks = false;
  // The not-captured tool's reading: a void is positive only after a return
  // whose VERBIAGE is exactly "AP" (not "APPROVED"), and an account or check
  // value that does not decrypt raises instead of being shown as stored.
  bool VoidAfterAPReturnOnly = false;
  bool RaiseOnUndecryptable = false;
  TVSKKDRini Settings;
  TReportDetailItemsColumn Column;

 private:
  void ReadRows(const std::string& sql, const TQVParams& params);
  std::string Decrypted(const TQVEncrypt& decryptor, const std::string& stored) const;

  // Appends a row made in the list's memory, numbered by its position.
  ReportRecord& AddRow(const ReportRecord::TTexts& texts);

  // Declared before the rows, which are made in it and so go first.
  TRowMemory rowMemory_;
  std::vector<ReportRecord> rows_;
  bool loadFailed_ = false;
  std::string loadError_;
};

}  // namespace quorlen
