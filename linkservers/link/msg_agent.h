#pragma once
// CMsgAgent: one host exchange, owned by the caller that makes it. The caller
// builds it around a request message and calls SendAndWait, which hands the
// exchange to the host-link engine and waits for the answer or the failure.
// The same agent may be sent again.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "linkservers/link/exchange_engine.h"

namespace quorlen {

class CMsgAgent {
 public:
  static constexpr std::size_t kMessageSize = VskComm::kMessageSize;

  // `request`: at most 1500 bytes (more are not sent). `timeoutMs` is kept
  // for the callers' sake; the engine's deadline window bounds the exchange.
  CMsgAgent(const char* request, std::int32_t length, std::int32_t timeoutMs, VskComm& engine = VskComm::GetInstance());
  // A request of any length (another server's messages are longer).
  CMsgAgent(std::string_view request, std::int32_t timeoutMs, VskComm& engine);
  virtual ~CMsgAgent() = default;
  CMsgAgent(const CMsgAgent&) = delete;
  CMsgAgent& operator=(const CMsgAgent&) = delete;

  // The internal result code. On success the answer and the ETX after it
  // are copied into `response`; otherwise its first byte is 0.
  [[nodiscard]] int SendAndWait(std::span<char, kMessageSize> response);

  // The traffic log's texts of this exchange: the request's, and the way to
  // an answer's. Without them the link's own texts are logged.
  void SetLogTexts(std::string sent, std::function<std::string(std::string_view)> answer) {
    log_.Sent = std::move(sent);
    log_.Answer = std::move(answer);
  }

  // What becomes of a frame no request took while this exchange is under
  // way: `summary` shows this request beside a later one's (kind, amount,
  // the card's last four), `report` makes the frame known beyond the traffic
  // log (TExchangeLog). Both run on the link thread and own what they read.
  void SetUnclaimedReport(std::string summary, std::function<void(std::string_view, std::string_view)> report) {
    log_.Summary = std::move(summary);
    log_.Unclaimed = std::move(report);
  }

  // What becomes of this request's answer should it be read after the call
  // ended (its caller gave up waiting): `report` makes it known beyond the
  // traffic log (TExchangeLog::Late). It runs on the link thread, perhaps
  // long after the call, so it must own what it reads.
  void SetLateReport(TLateFrameReport report) { log_.Late = std::move(report); }

  // The test of a frame after the request: true when a field the host
  // echoes names another request, so that the frame is passed over and the
  // next one read; it is also given the answer the exchange before took on
  // the same line (empty: none). It runs on the link thread, perhaps after
  // the caller gave up waiting, so it must own what it reads. Without it the
  // first frame is the answer.
  void SetNamesAnother(std::function<bool(std::string_view frame, std::string_view previous)> namesAnother) {
    namesAnother_ = std::move(namesAnother);
  }
  // When the request goes only on a line opened for it (TExchange::FreshLine).
  void SetFreshLine(TExchange::TFreshLine fresh) { freshLine_ = fresh; }
  // What runs just before the first byte of the request may go
  // (TExchange::BeforeFirstByte), on the link thread.
  void SetBeforeFirstByte(std::function<bool()> hook) { beforeFirstByte_ = std::move(hook); }

  // The internal result code of a link status (a negative one taken as positive).
  static int MapLinkResult(int status);

  const std::string& GetResponse() const { return response_; }
  std::int32_t GetResponseLength() const { return static_cast<std::int32_t>(response_.size()); }
  int GetResult() const { return result_; }
  std::int16_t GetLinkStatus() const { return linkStatus_; }
  std::int32_t GetTimeout() const { return timeout_; }
  // Whether a byte of the request may have reached the host in the last
  // SendAndWait: a failed exchange that sent nothing can be tried again.
  bool RequestSent() const { return requestSent_; }
  // When the line's reader took the answer of the last SendAndWait in, where
  // the line tells it (the IP link does, the modem does not); nothing without
  // an answer.
  std::optional<std::chrono::steady_clock::time_point> AnswerCame() const { return answerCame_; }

 private:
  VskComm& engine_;
  std::string request_;
  std::int32_t timeout_;
  std::string response_;
  int result_ = 0;
  std::int16_t linkStatus_ = 0;
  bool requestSent_ = false;
  std::optional<std::chrono::steady_clock::time_point> answerCame_;
  TExchangeLog log_;
  std::function<bool(std::string_view, std::string_view)> namesAnother_;
  TExchange::TFreshLine freshLine_ = TExchange::TFreshLine::No;
  std::function<bool()> beforeFirstByte_;
};

}  // namespace quorlen
