#include "server/processing/offline_approvals.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/clock.h"
#include "platform/root_modes.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "server/processors/base/processing_texts.h"

namespace quorlen {

namespace {

constexpr const char* kRecordFolder = "Offline";
constexpr const char* kRecordFile = "Offline.rec";
constexpr const char* kRecordLineEnd = "\r\n";
// As long as the processors' look-ups find a pre-authorisation to complete.
constexpr auto kKeptFor = std::chrono::hours(24 * 60);
// Far beyond sixty days of a store's offline approvals, encrypted.
constexpr std::size_t kLongestRecord = 16u << 20;

// A void, adjustment or located force is found at the replay by what its line
// names; a completion naming "OFFLIN" by the record (NameOfflineOriginal).
constexpr std::array<TOfflineFollowUp, 4> kOfflineFollowUps = {{
    {ttVoidSale, false, true, true, true,
     "Void Sale - Unable to locate the original sale: the request names neither its item number, its receipt nor "
     "its approval code.  Not approved offline."},
    {ttVoidReturn, false, true, true, true,
     "Void Return - Unable to locate the original return: the request names neither its item number, its receipt "
     "nor its approval code.  Not approved offline."},
    {ttAdjustment, false, true, true, false,
     "Adjustment - Unable to locate the original sale: the request names neither its item number nor its "
     "receipt.  Not approved offline."},
    {ttForce, true, false, true, true,
     "Force - Unable to locate the original Pre-Auth: the request names neither its approval number nor its "
     "receipt.  Not approved offline."},
}};

// A follow-up naming "OFFLIN" and the kind of original it follows up: a
// completion its pre-authorisation, a void its sale or return. Only the
// completion has nothing else to find its original by (its look-up goes by
// the approval alone): it is refused rather than sent as a new force. A void
// keeps its own look-up (item, receipt) where the record cannot tell.
struct TOfflineOriginal {
  int followUp;
  int original;
  bool sameAmount;  // the follow-up carries its original's amount
  bool refuses;     // refused when its original cannot be told
  const char* prefix;
  const char* name;
};

constexpr std::array<TOfflineOriginal, 3> kOfflineOriginals = {{
    {ttForce, ttPreAuth, false, true, "Force", "Pre-Auth"},
    {ttVoidSale, ttPurchase, true, false, "Void Sale", "sale"},
    {ttVoidReturn, ttReturn, true, false, "Void Return", "return"},
}};

const TOfflineOriginal* OriginalKindOf(int type) {
  for (const TOfflineOriginal& kind : kOfflineOriginals) {
    if (kind.followUp == type) return &kind;
  }
  return nullptr;
}

bool KeptAsOriginal(int type) {
  return std::any_of(kOfflineOriginals.begin(), kOfflineOriginals.end(),
                     [&](const TOfflineOriginal& kind) { return kind.original == type; });
}

std::string NotFound(const TOfflineOriginal& kind) {
  return std::string(kind.prefix) + " - Unable to locate the original " + kind.name +
         " approved offline (OFFLIN): no " + kind.name + " taken offline with this card and receipt.  Not approved offline.";
}
std::string NotSentYet(const TOfflineOriginal& kind) {
  return std::string(kind.prefix) + " - The original " + kind.name +
         " was approved offline (OFFLIN) and has not been sent to the processor yet.  Send it again once the pending "
         "Offline transactions have been processed.";
}
std::string NotApproved(const TOfflineOriginal& kind) {
  return std::string(kind.prefix) + " - The original " + kind.name +
         " approved offline (OFFLIN) was not approved when it was sent: declined, it waits in offline.err to be sent "
         "again; of unknown outcome, it is to be checked with the processor first.";
}
std::string Ambiguous(const TOfflineOriginal& kind) {
  return std::string(kind.prefix) + " - More than one " + kind.name +
         " approved offline (OFFLIN) fits this card, receipt and amount.  " + kind.prefix + " using Quorlen Client.";
}

enum class TState : char { Waiting = 'W', Approved = 'A', NotApproved = 'N', Completed = 'C' };

struct TEntry {
  TState state = TState::Waiting;
  int type = ttPreAuth;
  std::int64_t at = 0;  // seconds since the epoch it was last changed
  std::string approval;
  std::string account;
  std::string receipt;
  std::int64_t cents = 0;
};

constexpr char kSeparator = '\t';

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = text.find(kSeparator, start);
    fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

// A number as the record writes it: its digits only, a minus sign only where
// an amount could not be read. "7x" or "7\0" is not 7: a field cut or mixed
// up says the entry is not what was written.
bool OfflineRecordNumber(const std::string& field, std::int64_t& value) {
  const char* const end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, value);
  return !field.empty() && error == std::errc() && stop == end;
}

// A text field as the record writes it: a request's or host's text, never a
// control character (a NUL or a line end is a damaged entry, not a card).
bool OfflineRecordText(const std::string& field) {
  return std::none_of(field.begin(), field.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool Readable(const std::string& text, TEntry& entry) {
  const std::vector<std::string> fields = Split(text);
  if (fields.size() != 7 || fields[0].size() != 1) return false;
  const char state = fields[0][0];
  if (state != 'W' && state != 'A' && state != 'N' && state != 'C') return false;
  entry.state = static_cast<TState>(state);
  std::int64_t type = 0;
  if (!OfflineRecordNumber(fields[1], entry.at) || !OfflineRecordNumber(fields[2], type) ||
      !OfflineRecordNumber(fields[6], entry.cents) || type < 0 || type > std::numeric_limits<int>::max() ||
      entry.at < 0) {
    return false;
  }
  entry.type = static_cast<int>(type);
  for (int field = 3; field <= 5; ++field) {
    if (!OfflineRecordText(fields[field])) return false;
  }
  entry.approval = fields[3];
  entry.account = fields[4];
  entry.receipt = fields[5];
  return !entry.account.empty();
}

std::string Written(const TEntry& entry) {
  const std::string s(1, static_cast<char>(entry.state));
  return s + kSeparator + std::to_string(entry.at) + kSeparator + std::to_string(entry.type) + kSeparator +
         entry.approval + kSeparator + entry.account +
         kSeparator + entry.receipt + kSeparator + std::to_string(entry.cents);
}

std::int64_t Seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
}

// The entries kept; one that cannot be read is traced and left out of the
// look-ups (it is written again as it was).
struct TRecord {
  std::vector<TEntry> entries;
  std::vector<std::string> unread;
};

TRecord Load() {
  TRecord record;
  std::string bytes;
  const std::string path = OfflineApprovalsPath();
  // The folder is the group's: never read through a link, never waited on, bounded.
  if (!ReadFileSafely(path, TFileMode{kGroupWriteFileMode}, kExistingOnly, kLongestRecord, bytes)) {
    if (errno == ENOENT) return record;
    throw EQuorlenError("Unable to read " + path + ": " +
                        (errno == EFBIG ? std::string("it is longer than any record") : SafeOpenReason(errno)));
  }
  const TQVEncrypt cipher;
  for (const std::string& line : SplitTextLines(bytes)) {
    if (Trim(line).empty()) continue;
    std::string plain;
    TEntry entry;
    if (cipher.TryDecryptString(Trim(line), plain) && Readable(plain, entry)) {
      record.entries.push_back(std::move(entry));
    } else {
      record.unread.push_back(line);
    }
  }
  if (!record.unread.empty()) {
    TransactLog(true, 0, "ERROR: OfflineApprovals- " + std::to_string(record.unread.size()) + " entries of " + path +
                             " cannot be read and are passed over");
  }
  return record;
}

void Save(const TRecord& record) {
  const std::int64_t oldest = Seconds() - std::chrono::duration_cast<std::chrono::seconds>(kKeptFor).count();
  const TQVEncrypt cipher;
  std::string bytes;
  for (const std::string& line : record.unread) bytes += line + kRecordLineEnd;
  for (const TEntry& entry : record.entries) {
    if (entry.at < oldest) continue;
    const std::string encrypted = cipher.EncryptString(Written(entry));
    if (encrypted.empty()) throw EQuorlenError("Unable to encrypt an entry of the offline approvals");
    bytes += encrypted + kRecordLineEnd;
  }
  ForceDirectories(MapPath(JoinPath(InstallDir(), kRecordFolder)));
  const std::string path = OfflineApprovalsPath();
  // Encrypted; read back by whichever member of the root's group runs the server next.
  if (!WriteFileAtomic(path, bytes, kGroupWriteFileMode)) throw EQuorlenError("Unable to write " + path);
}

std::int64_t CentsOf(const std::string& amount) {
  std::int64_t cents = 0;
  return ParseAmountToCents(Trim(amount), cents) ? cents : -1;
}

// The kind of original a follow-up naming the offline approval follows up; null for any other line.
const TOfflineOriginal* NamedOfflineOriginal(const TQVTran& tran) {
  if (UpperCase(Trim(tran.ORIGINALAPPROVAL)) != kOfflineApproval) return nullptr;
  return OriginalKindOf(tran.TRANSACTIONTYPE);
}

// The entries of the original's kind and card (and receipt, when the line
// has one) that may be its original: the open ones, else the completed ones
// (a completion sent again); two or more told apart by the amount, which a
// void must carry as its original's.
std::vector<TEntry*> Candidates(TRecord& record, const TQVTran& tran, const TOfflineOriginal& kind) {
  const std::int64_t cents = CentsOf(tran.AMOUNT);
  const auto fits = [&](const TEntry& entry, bool completed) {
    return entry.type == kind.original && entry.account == tran.ACCOUNT &&
           (Trim(tran.RECEIPT).empty() || entry.receipt == Trim(tran.RECEIPT)) &&
           (!kind.sameAmount || entry.cents == cents) && (entry.state == TState::Completed) == completed;
  };
  std::vector<TEntry*> found;
  for (const bool completed : {false, true}) {
    for (TEntry& entry : record.entries) {
      if (fits(entry, completed)) found.push_back(&entry);
    }
    if (!found.empty()) break;
  }
  if (found.size() > 1) {
    std::vector<TEntry*> same;
    for (TEntry* entry : found) {
      if (entry->cents == cents) same.push_back(entry);
    }
    if (!same.empty()) found = same;
  }
  return found;
}

// Runs `change` on the record and saves it; a record that cannot be kept is
// traced, never raised into the line's answer.
template <typename Change>
void Update(const char* operation, Change&& change) {
  try {
    TRecord record = Load();
    if (change(record)) Save(record);
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ") + operation + "- " + e.what());
  }
}

}  // namespace

std::span<const TOfflineFollowUp> OfflineFollowUps() { return kOfflineFollowUps; }

std::string OfflineApprovalsPath() {
  return MapPath(JoinPath(JoinPath(InstallDir(), kRecordFolder), kRecordFile));
}

std::string OfflineRefusal(const TQVTran& tran, const char* processorRefusal) {
  if (processorRefusal != nullptr) return std::string(processorRefusal) + ".  Not approved offline.";
  if (const TOfflineOriginal* kind = NamedOfflineOriginal(tran); kind != nullptr && kind->refuses) {
    TRecord record = Load();
    const std::vector<TEntry*> found = Candidates(record, tran, *kind);
    if (found.empty()) return NotFound(*kind);
    if (found.size() > 1) return Ambiguous(*kind);
    return found.front()->state == TState::NotApproved ? NotApproved(*kind) : std::string();
  }
  for (const TOfflineFollowUp& kind : kOfflineFollowUps) {
    if (kind.type != tran.TRANSACTIONTYPE) continue;
    if (kind.onlyLocating && !(tran.LOCATEPREAUTH && Trim(tran.ORIGINALAPPROVAL).empty())) return {};
    const bool named = (kind.byItem && !Trim(tran.ITEMNO).empty()) || (kind.byReceipt && !Trim(tran.RECEIPT).empty()) ||
                       (kind.byApproval && !Trim(tran.ORIGINALAPPROVAL).empty());
    return named ? std::string() : kind.refusal;
  }
  return {};
}

void KeepOfflineOriginal(const TQVTran& tran) {
  if (!KeptAsOriginal(tran.TRANSACTIONTYPE) || tran.ACCOUNT.empty()) return;
  Update("KeepOfflineOriginal", [&](TRecord& record) {
    TEntry entry;
    entry.type = tran.TRANSACTIONTYPE;
    entry.at = Seconds();
    entry.account = tran.ACCOUNT;
    entry.receipt = Trim(tran.RECEIPT);
    entry.cents = CentsOf(tran.AMOUNT);
    record.entries.push_back(std::move(entry));
    return true;
  });
}

void KeepReplayedOriginal(const TQVTran& tran) {
  if (!KeptAsOriginal(tran.TRANSACTIONTYPE) || tran.ACCOUNT.empty()) return;
  Update("KeepReplayedOriginal", [&](TRecord& record) {
    const std::int64_t cents = CentsOf(tran.AMOUNT);
    const std::string approval = Trim(tran.RESULT_APPROVALCODE);
    // Kept already, by the approval the host gave this very line: the start
    // that answers it from its row after a kill notes it once.
    if (tran.RESULT_SUCCESS && !approval.empty() &&
        std::any_of(record.entries.begin(), record.entries.end(), [&](const TEntry& entry) {
          return (entry.state == TState::Approved || entry.state == TState::Completed) &&
                 entry.type == tran.TRANSACTIONTYPE && entry.account == tran.ACCOUNT &&
                 entry.receipt == Trim(tran.RECEIPT) && entry.cents == cents && entry.approval == approval;
        })) {
      return false;
    }
    // Its own entry: the first of the same card, receipt and amount that has
    // not been answered approved yet; a line no offline spell kept gets one.
    auto own = std::find_if(record.entries.begin(), record.entries.end(), [&](const TEntry& entry) {
      return (entry.state == TState::Waiting || entry.state == TState::NotApproved) &&
             entry.type == tran.TRANSACTIONTYPE && entry.account == tran.ACCOUNT &&
             entry.receipt == Trim(tran.RECEIPT) && entry.cents == cents;
    });
    if (own == record.entries.end()) {
      if (!tran.RESULT_SUCCESS) return false;
      TEntry entry;
      entry.type = tran.TRANSACTIONTYPE;
      entry.account = tran.ACCOUNT;
      entry.receipt = Trim(tran.RECEIPT);
      entry.cents = cents;
      record.entries.push_back(std::move(entry));
      own = record.entries.end() - 1;
    }
    own->at = Seconds();
    own->state = tran.RESULT_SUCCESS ? TState::Approved : TState::NotApproved;
    own->approval = tran.RESULT_SUCCESS ? approval : std::string();
    return true;
  });
}

bool NameOfflineOriginal(TQVTran& tran, std::string& refusal) {
  refusal.clear();
  const TOfflineOriginal* kind = NamedOfflineOriginal(tran);
  if (kind == nullptr) return true;
  TRecord record;
  try {
    record = Load();
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: NameOfflineOriginal- ") + e.what());
    return true;
  }
  const std::vector<TEntry*> found = Candidates(record, tran, *kind);
  if (found.empty()) return true;
  if (found.size() == 1 && found.front()->state != TState::Waiting && found.front()->state != TState::NotApproved) {
    TransactLog(false, 0, std::string("The original ") + kind->name + " approved offline (OFFLIN) was approved " +
                              found.front()->approval + " when it was sent: the " + kind->prefix +
                              " names that approval");
    // Read as any approval a request names.
    tran.ORIGINALAPPROVAL = PadRight(found.front()->approval, ' ', 6);
    return true;
  }
  // A void finds its original by its own look-up still.
  if (!kind->refuses) return true;
  refusal = found.size() > 1                               ? Ambiguous(*kind)
            : found.front()->state == TState::Waiting ? NotSentYet(*kind)
                                                      : NotApproved(*kind);
  TransactLog(false, 0, "Result : " + refusal);
  return false;
}

void KeepCompletedPreAuth(const TQVTran& tran) {
  if (tran.TRANSACTIONTYPE != ttForce || !tran.RESULT_SUCCESS) return;
  Update("KeepCompletedPreAuth", [&](TRecord& record) {
    bool changed = false;
    for (TEntry& entry : record.entries) {
      if (entry.state == TState::Approved && entry.type == ttPreAuth && entry.account == tran.ACCOUNT &&
          entry.approval == Trim(tran.ORIGINALAPPROVAL)) {
        entry.state = TState::Completed;
        entry.at = Seconds();
        changed = true;
        break;
      }
    }
    return changed;
  });
}

}  // namespace quorlen
