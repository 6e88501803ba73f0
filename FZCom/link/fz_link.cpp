/*
 * Fits the shared link engine to FennickCom. The helpers in the unnamed namespace supply its
 * settings, modem and log outlines, and FennickComLink gathers them into one dialect, which CFZApi
 * hands to its engine. A CFZMsgAgent then carries one request through that engine; its message
 * text is worked out from the result and link status of that exchange, so it is read after
 * SubmitAndWait.
 */
#include "FZCom/link/fz_link.h"

#include <algorithm>
#include <array>

#include "FZCom/storage/settings_file.h"
#include "linkservers/link/modem.h"

namespace quorlen {

namespace {

// Where a request carries its transaction code.
constexpr std::size_t kCodeAt = 14;
constexpr std::size_t kCodeWidth = 4;

TLinkSettings ReadFennickComSettings() { return ModemLinkSettings(FZIniFile()); }

bool FennickComShouldLog() { return FZIniFile().ShouldLog(); }

std::unique_ptr<CModem> NewFennickComModem() {
  return std::make_unique<CModem>(kFennickComModem, std::make_unique<TModemSettingsOf<CFZIniFile>>());
}

// Without the texts of its exchange an entry shows no byte of a message:
// a request's transaction code and length, an answer's length.
std::string RequestOutline(std::string_view request) {
  // A request of 14 bytes or fewer gives an empty code; one of 16 bytes gives the two characters
  // it has, as substr stops at the end.
  const std::string_view code = request.size() > kCodeAt ? request.substr(kCodeAt, kCodeWidth) : std::string_view();
  return std::string(code) + " (" + std::to_string(request.size()) + " bytes)";
}

std::string AnswerOutline(std::string_view answer) { return "(" + std::to_string(answer.size()) + " bytes)"; }

}  // namespace

const TLinkDialect& FennickComLink() {
  static const TLinkDialect dialect{
      .TrafficLog = "C:\\FZ\\txrx.log",
      .NewModem = NewFennickComModem,
      .ReadSettings = ReadFennickComSettings,
      .ShouldLog = FennickComShouldLog,
      .SentText = RequestOutline,
      .ReceivedText = AnswerOutline,
      .OpeningStateName = "StateTransact",
      .LogsControlBytes = true,
      .KeepsDialReserve = true,
      .NamesNumberInDialFailure = true,
      .LogsStrayBytes = false,
  };
  return dialect;
}

CFZApi& CFZApi::Instance() {
  static CFZApi api;
  return api;
}

// The clamp comes before the cast, because a negative length turned into size_t would be huge: -1
// becomes 0 and 5000 becomes 2000.
CFZMsgAgent::CFZMsgAgent(const char* request, std::int32_t length, std::int32_t budgetMs, CFZApi& api)
    : agent_(std::string_view(request, static_cast<std::size_t>(std::clamp<std::int32_t>(
                                           length, 0, static_cast<std::int32_t>(CFZApi::kMessageSize)))),
             budgetMs, api.Engine()) {}

int CFZMsgAgent::SubmitAndWait(std::span<char, CFZApi::kMessageSize> response) {
  std::array<char, CMsgAgent::kMessageSize> answer{};
  const int result = agent_.SendAndWait(answer);
  const std::string& got = agent_.GetResponse();
  std::copy(got.begin(), got.end(), response.begin());
  // An empty answer copies nothing, so a NUL is set here to keep the caller from reading what its
  // buffer held before.
  if (got.empty()) response[0] = '\0';
  return result;
}

const char* CFZMsgAgent::GetMessageText() const {
  if (agent_.GetResult() == 0) return "No Error";
  switch (agent_.GetLinkStatus()) {
    case 11:
      return agent_.RequestSent() ? "Host Error" : "Transaction Timed Out";
    default:
      return "Could not connect";
  }
}

}  // namespace quorlen
