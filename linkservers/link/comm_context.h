#pragma once
// The line context: the host line as the exchange engine sees it. It holds
// the current line state (chosen by COMMTYPEPRIMARY before every exchange),
// the modem line of the modem states and the traffic log, and forwards open,
// transact, close and "is the line open" to the current state.
//
// Only the engine's link thread uses a line context while the link thread
// runs; the engine hands every other request (a dropped line) to that thread.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "linkservers/link/comm_state.h"
#include "linkservers/link/ip_state.h"
#include "linkservers/link/link_dialect.h"
#include "linkservers/link/link_windows.h"
#include "linkservers/link/modem_states.h"
#include "linkservers/link/traffic_log.h"

namespace quorlen {

class CModem;
class CWinsock_QV;

// What the line asks of the engine while it works.
class ILinkControl {
 public:
  virtual ~ILinkControl() = default;
  // The exchange is no longer wanted: its caller gave up or the engine stops.
  virtual bool Cancelled() = 0;
  // Asked before the first byte of a request goes out: false, it must not.
  virtual bool MaySend() = 0;
  // Told once the request may have reached the host (its first byte is on
  // the line, or all its bytes were written to the connection): from now on
  // the exchange is not one that can be sent again.
  virtual void MarkSent() = 0;
};

// The traffic log's texts of one exchange, given by whoever built its
// request: the request's text and the way to the text of an answer; and how
// a frame no request took is made known beyond the traffic log.
struct TExchangeLog {
  std::optional<std::string> Sent;
  std::function<std::string(std::string_view)> Answer;
  // The request as a frame no request took is shown beside it: its kind,
  // amount and the card's last four, never more of the card.
  std::string Summary;
  // Reports a frame that no request took (one that waited on the held line
  // before the request, or one passed over as another request's answer)
  // where the owner sees it. `before`: the summary of the request before
  // this one on the line, empty when none went over it. Null: the traffic
  // log alone has the frame.
  std::function<void(std::string_view frame, std::string_view before)> Unclaimed;
  // Reports a frame read after this request's call had ended (its caller
  // gave up waiting for it): the host's late answer to this request, with
  // the moment the link read it (it is weighed by when it came, not by when
  // it is reported). Null: it is reported through Unclaimed, this request as
  // the one before it.
  TLateFrameReport Late;
  // Reports `frame` as the late answer to this request, through Late or
  // Unclaimed; a report that cannot be made leaves it in the traffic log.
  void ReportLate(std::string_view frame, std::chrono::steady_clock::time_point came) const;
};

class CCommContext {
 public:
  enum TStatus { kOpening = 0, kOpenAndUsed = 1, kClosed = 2 };

  CCommContext(const TLinkWindows& windows, const TLinkDialect& dialect, ILinkControl* control = nullptr);
  ~CCommContext();
  CCommContext(const CCommContext&) = delete;
  CCommContext& operator=(const CCommContext&) = delete;

  // The IP state when the settings ask for the IP line, else the modem's opening state.
  void SelectState();
  int Open(std::chrono::milliseconds budget);
  int Transact(std::string_view request, std::span<char, kReceiveBufferSize> receive);
  int Receive(std::span<char, kReceiveBufferSize> receive);
  // The moment the reader took in the last frame of the transact or receive
  // that ended last, as it read it (the IP link's; nothing where the line
  // does not tell, or no frame came): an answer is weighed by when it came.
  std::optional<std::chrono::steady_clock::time_point> FrameCame() const { return frameCame_; }
  void NoteFrameCame(std::chrono::steady_clock::time_point came) { frameCame_ = came; }
  int Close();
  // False also closes the current state when its line has dropped.
  bool IsLineOpen();
  bool IsOpening() const { return status_ == kOpening; }
  int GetStatus() const { return status_; }
  void SetStatus(int status) { status_ = status; }
  void ChangeState(CCommClass& state) { state_ = &state; }
  const CCommClass& State() const { return *state_; }

  StateOpen& Opening() { return open_; }
  StateTransact& Transacting() { return transact_; }
  StateHangup& HangingUp() { return hangup_; }

  // The modem line the modem states share; null while no line is open.
  std::unique_ptr<CModem>& Modem() { return modem_; }
  // The IP link object of the IP state; null while no IP line is open.
  std::unique_ptr<CWinsock_QV>& IpLink() { return ipLink_; }
  // The keep-alive of an IP line, between the link thread's passes.
  void KeepAlive() { ip_.KeepAlive(*this); }
  // Answers that came whole on IP connections given up while they were
  // awaited, each logged and handed to `late` (IPStateTransact::TakeLate).
  void TakeLateFrames(const TLateFrameReport& late) { ip_.TakeLate(*this, late); }
  const TLinkWindows& Windows() const { return windows_; }
  const TLinkDialect& Dialect() const { return dialect_; }
  TLinkSettings Settings() const { return dialect_.ReadSettings(); }
  bool Cancelled() { return control_ != nullptr && control_->Cancelled(); }
  bool MaySend() { return control_ == nullptr || control_->MaySend(); }
  void MarkSent() {
    if (control_ != nullptr) control_->MarkSent();
  }

  // The texts of the exchange under way (null: the dialect's own); the
  // caller keeps them until it hands in the next. Handing in none after an
  // exchange keeps its summary as the request before the next one.
  void SetExchangeLog(const TExchangeLog* texts);
  // A frame no request took, already in the traffic log: reported through
  // the exchange's texts, once.
  void ReportUnclaimed(std::string_view frame);
  void LogSent(std::string_view message);
  void LogReceived(std::string_view data);
  void LogEvent(std::string_view text) { log_.Event(text); }
  // A line event logged as received ("ENQ RECEIVED...").
  void LogReceivedEvent(std::string_view text) { log_.Received(text); }
  // A control byte the line sent.
  void LogControlSent(char byte) { log_.Sent(std::string_view(&byte, 1)); }

 private:
  const TLinkWindows windows_;
  const TLinkDialect& dialect_;
  ILinkControl* control_;
  const TExchangeLog* texts_ = nullptr;
  // The summary of the last request that went over the line now open.
  std::string before_;
  CTxRxLog log_;
  std::unique_ptr<CModem> modem_;
  std::unique_ptr<CWinsock_QV> ipLink_;
  StateOpen open_{dialect_.OpeningStateName};
  StateTransact transact_;
  StateHangup hangup_;
  IPStateTransact ip_;
  CCommClass* state_ = &open_;
  int status_ = kClosed;
  std::optional<std::chrono::steady_clock::time_point> frameCame_;
};

}  // namespace quorlen
