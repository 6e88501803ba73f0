#pragma once
// FennickCom's host link: KdrCom's engine, line states and framing with
// FennickCom's settings, modem, traffic log ("C:\FZ\txrx.log") and ways of
// logging. CFZApi is the process's engine ("FZ API"); CFZMsgAgent is one
// exchange, owned by the caller that makes it.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "linkservers/link/exchange_engine.h"
#include "linkservers/link/link_dialect.h"
#include "linkservers/link/msg_agent.h"

namespace quorlen {

// FennickCom's link: its settings file, its modem ("FZCOM"), its traffic log.
const TLinkDialect& FennickComLink();

// The line context and its states, as FennickCom's link uses them.
using CFZCommClass = CCommContext;
using CFZStateOpen = StateOpen;

class CFZApi {
 public:
  static constexpr const char* kName = "FZ API";
  static constexpr std::size_t kMessageSize = 2000;

  // The process's engine, created on the first call.
  static CFZApi& Instance();

  CFZApi() : engine_(FennickComLink()) {}

  // Starts the worker; a second Start while it runs starts no second worker.
  bool Start() { return engine_.StartCommThread(); }
  // Asks the worker to end after its current pass; the line stays as it is.
  void Stop() { engine_.StopCommThread(); }
  bool IsRunning() { return engine_.IsRunning(); }
  // Closes the line through the worker, waiting for it a bounded time.
  bool DropLine() { return engine_.DropLine(); }
  void SetLastRequest(const char* bytes, std::int32_t length) { engine_.SetLastRequest(bytes, length); }
  VskComm& Engine() { return engine_; }

 private:
  VskComm engine_;
};

// One exchange of up to 2,000 request bytes. SubmitAndWait gives 0 and the
// answer with an ETX after it, or the internal code of the failure: -1030 at
// once when the engine does not run, -1020 at the latest after the deadline
// and the dialling budget.
class CFZMsgAgent {
 public:
  CFZMsgAgent(const char* request, std::int32_t length, std::int32_t budgetMs, CFZApi& api = CFZApi::Instance());

  // The traffic log's text of the request and the way to an answer's text
  // (the request's and answer's masked texts).
  void SetLogTexts(std::string sent, std::function<std::string(std::string_view)> answer) {
    agent_.SetLogTexts(std::move(sent), std::move(answer));
  }
  // The test of a frame after the request (true: a field it echoes names
  // another request, so it is passed over) and the report of a frame no
  // request took, with this request's summary; as CMsgAgent takes them.
  void SetNamesAnother(std::function<bool(std::string_view)> namesAnother) {
    // A gift answer is told by what it echoes of its own request, never by the answer before it.
    agent_.SetNamesAnother([test = std::move(namesAnother)](std::string_view frame, std::string_view) {
      return test(frame);
    });
  }
  void SetUnclaimedReport(std::string summary, std::function<void(std::string_view, std::string_view)> report) {
    agent_.SetUnclaimedReport(std::move(summary), std::move(report));
  }
  void SetBeforeFirstByte(std::function<bool()> hook) { agent_.SetBeforeFirstByte(std::move(hook)); }
  [[nodiscard]] int SubmitAndWait(std::span<char, CFZApi::kMessageSize> response);

  const std::string& GetResponse() const { return agent_.GetResponse(); }
  std::int32_t GetResponseLength() const { return agent_.GetResponseLength(); }
  int GetResult() const { return agent_.GetResult(); }
  std::int16_t GetLinkStatus() const { return agent_.GetLinkStatus(); }
  // "No Error", "Host Error", "Could not connect" or "Transaction Timed Out".
  const char* GetMessageText() const;
  // Whether a byte of the request may have reached the host.
  bool RequestSent() const { return agent_.RequestSent(); }

 private:
  CMsgAgent agent_;
};

}  // namespace quorlen
