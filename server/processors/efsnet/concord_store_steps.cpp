// The store object itself and the steps its operations share: the one-time
// connection, the reference number, the field formats and the answer.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>

#include "common/base/text_helpers.h"
#include "common/cards/cc_util.h"
#include "common/settings/concord_ini.h"
#include "common/settings/settings_helpers.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "server/processors/efsnet/concord_store.h"
#include "common/settings/settings_on_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// Keeps the end of the text: eight characters "12345678" cut to six give "345678", while "42"
// comes back whole and unpadded. The size check comes first because the subtraction is unsigned
// and would wrap for a shorter text.
std::string LastChars(const std::string& text, std::size_t count) {
  return text.size() <= count ? text : text.substr(text.size() - count);
}

// A step that traces its own failure under `name` and then gives an empty text.
std::string Guarded(const char* name, const std::function<std::string()>& step) {
  try {
    return step();
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ") + name + "- " + e.what());
    return "";
  }
}

}  // namespace

// No value means the host name or its lookup failed; an empty list means the lookup worked but no
// address could be written as text.
std::optional<std::vector<std::string>> LocalHostAddresses() {
  std::array<char, 256> name{};
  // One byte less than the array is offered, so the last zero byte still ends the name if it was
  // cut short.
  if (::gethostname(name.data(), name.size() - 1) != 0) return std::nullopt;
  addrinfo hints{};
  // Asking for IPv4 alone is what makes the sockaddr_in cast and the INET_ADDRSTRLEN buffer below
  // valid.
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo may list the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.data(), nullptr, &hints, &found) != 0) return std::nullopt;
  std::vector<std::string> addresses;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    std::array<char, INET_ADDRSTRLEN> text{};
    const auto* address = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text.data(), text.size()) != nullptr) {
      addresses.emplace_back(text.data());
    }
  }
  ::freeaddrinfo(found);
  return addresses;
}

TConcordStore::TConcordStore()
    : LocalTransactions(std::make_unique<TConcordLocalTransactions>()) {
  Result = std::make_unique<TConcordResult>();
  Concord = std::make_unique<TConcord>();
}

TConcordStore::~TConcordStore() = default;

// Success is remembered and later calls return at once. A failure or an exception leaves
// Initialized false, so the next call reads the settings again and retries.
bool TConcordStore::InitConcord() {
  if (Initialized) return true;
  try {
    const TConcordINI settings;
    TransactLog(false, 0, "Initializing Concord conection...");
    // The ID and key are filled together so that they stay a pair; an ID already set keeps the key
    // it came with.
    if (StoreID.empty()) {
      StoreID = settings.GetStoreID(0);
      StoreKey = settings.GetStoreKey(0);
    }
    const HRESULT code = Concord->Initialize(StoreID, StoreKey, settings.ApplicationID, settings.ServerLocation);
    Initialized = !Failed(code);
    if (!Initialized) TransactLog(false, 0, "Error Initializing Concord conection" + Concord->GetResultText());
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: InitConord- ") + e.what());
  }
  return Initialized;
}

// If a step throws, the text comes back as far as it got, so a failure to load the settings
// returns the caller's number unchanged.
std::string TConcordStore::FmtRef(std::string text) {
  try {
    const TConcordINI settings;
    // With the setting on, the caller's own number is dropped; with it off, only an empty one is
    // replaced.
    if (settings.UseSystemGeneratedReferenceNumbers || text.empty()) {
      // Advanced on the number in the file, under its lock: never handed out twice.
      text = std::to_string(
          AdvanceSettingsCounter(MapPath(settings.FileName()), "SETUP", "SYSTEMREFERENCENUMBER", 1, 1, LLONG_MIN));
    }
    // A counter at 1234567 goes on as "234567".
    text = LastChars(text, 6);
    text = ReceiptFieldReceiptNo(text);
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: FmtRef- ") + e.what());
  }
  return text;
}

std::string TConcordStore::FmtClerk(const std::string& text) const {
  return Guarded("FmtClerk", [&] { return LastChars(text, 6); });
}

// The expiry holds the year first and positions count from one: "2709" gives month "09" here and
// year "27" in ExpYear.
std::string TConcordStore::ExpMonth(const std::string& expiry) const {
  return Guarded("GiftYear", [&] { return SubText(expiry, 3, 2); });
}

std::string TConcordStore::ExpYear(const std::string& expiry) const {
  return Guarded("GiftYear", [&] { return SubText(expiry, 1, 2); });
}

// Pairs with GiftFieldTail: "12345" splits into "123" and "45". With two characters or fewer the
// head is empty and the tail takes everything, so the two joined give the text back.
std::string TConcordStore::GiftFieldHead(const std::string& text) const {
  return Guarded("GiftYear", [&] { return text.size() <= 2 ? std::string() : text.substr(0, text.size() - 2); });
}

std::string TConcordStore::GiftFieldTail(const std::string& text) const {
  return Guarded("GiftYear", [&] { return LastChars(text, 2); });
}

// A track of nothing but blanks counts as keyed.
std::string TConcordStore::EntryMode(const std::string& track) {
  return Trim(track).empty() ? "Keyed" : "Swiped";
}

void TConcordStore::GetTrack1n2(const std::string& swipe, std::string& track1, std::string& track2) const {
  try {
    TCCUtil parser;
    const bool parsed = parser.ParseSwipe(swipe);
    // A swipe that does not parse clears both tracks, so nothing from an earlier card stays in the
    // caller's strings.
    track1 = parsed ? parser.Track1Data : "";
    track2 = parsed ? parser.Track2Data : "";
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: GetTrack1n2- ") + e.what());
  }
}

void TConcordStore::GetCCnExp(const std::string& swipe, std::string& account, std::string& month,
                              std::string& year) const {
  try {
    TCCUtil parser;
    const bool parsed = parser.ParseSwipe(swipe);
    account = parsed ? parser.Account : "";
    month = parsed ? parser.ExpMonth : "";
    year = parsed ? parser.ExpYear : "";
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: GetCCnExp- ") + e.what());
  }
}

std::string TConcordStore::GetIPAddress() const {
  std::string address;
  try {
    const std::optional<std::vector<std::string>> addresses = HostAddresses();
    if (!addresses || addresses->empty()) return "0.0.0.0";
    // Each pass overwrites the one before, so the last address listed is the answer.
    for (const std::string& a : *addresses) address = a;
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: GetIPAddress- ") + e.what());
  }
  return address;
}

std::string TConcordStore::FmtAmt(const std::string& amount) {
  // Exactly as a decimal: money never passes through binary fractions.
  int64_t cents = 0;
  // Text that is not an amount is formatted as zero, whatever the parser left in the variable.
  if (!ParseAmountToCents(amount, cents)) cents = 0;
  return CentsToAmountText(cents);
}

// Inner spaces go too, which lets SameCard match "4111 1111" with "41111111".
std::string TConcordStore::StripSpaces(const std::string& text) { return RemoveCharacter(text, ' '); }

// No clock is read: an exception status on the client's last result is what counts as a timeout.
bool TConcordStore::IsTimeOut() const { return Concord->LastHResult.code == efsnet_status::Exception; }

// The return value is true even for a decline or a caught exception; the outcome itself travels in
// result and tran.
bool TConcordStore::SetConcordResults(TConcordResult& result, bool approved, TQVTran& tran) {
  try {
    // Copied first, because the trace lines and the result words below read from result.
    CopyClientOutputs(*Concord, result);
    const TConcord& client = *Concord;
    result.ErrorDescription = Initialized ? client.GetResultText() : kUninitializedStoreText;
    TransactLog(false, 1, "Response code: " + std::to_string(result.ResponseCode) +
                              "   Result code: " + result.ResultCode);
    if (!approved) {
      if (!result.ErrorDescription.empty()) TransactLog(false, 1, "ErrorDescription:  " + result.ErrorDescription);
      if (!result.ResultMessage.empty()) TransactLog(false, 1, "ResultMessage:  " + result.ResultMessage);
    }
    WriteConcordResultWords(ResultKind, result, approved, tran);
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: SetConcordResults- ") + e.what());
  }
  return true;
}

}  // namespace quorlen
