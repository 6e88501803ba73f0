#include "linkservers/link/modem_states.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "linkservers/link/comm_context.h"
#include "linkservers/link/modem.h"
#include "platform/clock.h"

namespace quorlen {

namespace {

using std::chrono::milliseconds;

constexpr char kSTX = 0x02;
constexpr char kETX = 0x03;
constexpr char kEOT = 0x04;
constexpr char kENQ = 0x05;
constexpr char kACK = 0x06;
constexpr char kNAK = 0x15;

// The status of a receive that got no good frame.
constexpr int kNoFrame = 0;
constexpr int kNoCarrier = -14;
constexpr int kHostEot = -4;
constexpr int kHostNak = -21;
constexpr int kTransactFailed = -1;

// A wait for a byte is cut into slices this long, so that an exchange whose
// caller gave up, or an engine that stops, is not held by a silent line.
constexpr milliseconds kReadSlice{100};
// How long the answer frame may take, as ten frame windows.
constexpr int kReceiveWindows = 10;
// Before a request, the line is read until it has been quiet this long (as
// the IP link looks for what waits on its connection).
constexpr milliseconds kQuietGap{30};

milliseconds Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<milliseconds>(MonotonicNow() - t);
}

// One byte within `limit`. False when none came in time, the carrier went or
// the exchange was cancelled; the caller tells these apart by the carrier.
bool ReadWithin(CCommContext& context, CModem& modem, char& byte, milliseconds limit, bool trace) {
  const auto end = MonotonicNow() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(end - MonotonicNow());
    if (modem.ReadByte(byte, static_cast<int>(std::clamp(left, milliseconds(0), kReadSlice).count()), trace)) return true;
    if (MonotonicNow() >= end || !modem.IsCD() || context.Cancelled()) return false;
  }
}

// Until the modem has sent what it was given, at most as long as one byte may take.
void DrainOutput(CModem& modem) {
  const auto end = MonotonicNow() + milliseconds(CModem::kWriteLimitMs);
  while (modem.GetTransmitCount() > 0 && MonotonicNow() < end) std::this_thread::sleep_for(milliseconds(1));
}

// The frame taken or refused and the ACK or NAK that answered it, where the
// server's log has them.
void LogFrame(CCommContext& context, std::span<const char> buffer, int count, char answer) {
  if (!context.Dialect().LogsControlBytes) return;
  context.LogReceived(std::string_view(buffer.data(), static_cast<std::size_t>(std::max(count, 0))));
  context.LogControlSent(answer);
}

// The bytes a refused frame left in the buffer (it was emptied before).
int StoredCount(std::span<const char> buffer) {
  return static_cast<int>(::strnlen(buffer.data(), buffer.size()));
}

}  // namespace

bool StateClass::IsLineOpen(CCommContext& context) {
  return context.Modem() != nullptr && context.Modem()->IsCD();
}

// Opening: dial the numbers in turn until the host's ENQ comes.

int StateOpen::Open(CCommContext& context, milliseconds budget) {
  attempts_ = 0;
  numberIndex_ = 0;
  lastDial_ = link_status::kNoConnect;
  context.Modem().reset();
  context.Modem() = context.Dialect().NewModem();
  const TLinkSettings settings = context.Settings();
  const std::int32_t speed = numberIndex_ == 0 ? settings.PrimarySpeed : settings.SecondarySpeed;
  if (!context.Modem()->Open(settings.Port, speed)) return link_status::kNoModemLine;
  context.SetStatus(CCommContext::kOpening);
  const milliseconds reserve =
      context.Dialect().KeepsDialReserve ? context.Windows().Carrier + context.Windows().Enq : milliseconds(0);
  const auto t0 = MonotonicNow();
  while (Since(t0) + reserve < budget && !context.Cancelled()) {
    if (const int dialled = Dial(context); dialled != 0) {
      context.LogEvent(FailureText("DIAL FAILED...", context));
      return dialled;
    }
    if (Since(t0) >= budget) break;
    const int reached = AutoBaudAndWaitEnq(context);
    if (reached == link_status::kOpen) {
      context.SetStatus(CCommContext::kOpenAndUsed);
      return link_status::kOpen;
    }
    // Not connected: how the modem answered the dial says why.
    lastDial_ = reached == link_status::kNoConnect ? context.Modem()->LastDialStatus() : reached;
    if (const int next = NextDialAttempt(context); next != 0) return next;
    context.LogEvent("ATTEMPTING REDIAL...");
  }
  context.LogEvent(FailureText("DIAL FAILED...TIMEOUT...", context));
  return link_status::kTimeout;
}

std::string StateOpen::CurrentNumber(const TLinkSettings& settings) const {
  return numberIndex_ == 0 ? settings.PrimaryNumber : settings.SecondaryNumber;
}

std::string StateOpen::FailureText(const char* text, CCommContext& context) const {
  if (!context.Dialect().NamesNumberInDialFailure) return text;
  return text + CurrentNumber(context.Settings());
}

int StateOpen::Dial(CCommContext& context) {
  const std::string number = CurrentNumber(context.Settings());
  if (number.empty()) return link_status::kEmptyNumber;
  context.LogEvent("DIALING " + number);
  const bool dialled = context.Modem()->Dial(number);
  ++attempts_;
  return dialled ? 0 : link_status::kDialFailed;
}

int StateOpen::NextDialAttempt(CCommContext& context) {
  const std::int32_t perNumber = context.Settings().DialAttempts;
  context.Modem()->Hangup();
  if (attempts_ > perNumber - 1) {
    ++numberIndex_;
    attempts_ = 0;
  }
  if (numberIndex_ >= 2) return link_status::kNumbersUsedUp;
  // A number left empty after the primary is no route to try: the call ends
  // as the last dial did, in its own words, not as a fault of the settings.
  if (numberIndex_ > 0 && CurrentNumber(context.Settings()).empty()) return lastDial_;
  return 0;
}

int StateOpen::AutoBaudAndWaitEnq(CCommContext& context) {
  CModem& modem = *context.Modem();
  const milliseconds carrier = context.Windows().Carrier;
  const int connected = modem.AutoBaud(static_cast<int>(std::max(milliseconds(0), carrier - milliseconds(1000)).count()));
  if (connected == CModem::kModemError) {
    context.LogEvent("ERROR - Modem Error during Autobaud");
    return link_status::kModemErrorAtConnect;
  }
  if (connected != CModem::kConnected) {
    context.LogEvent("ERROR - Couldn't Connect to Host");
    return link_status::kNoConnect;
  }
  const auto end = MonotonicNow() + context.Windows().Enq;
  context.LogEvent("CONNECTED SUCCESSFULLY...WAITING FOR ENQ...");
  for (;;) {
    char byte = 0;
    const auto left = std::chrono::duration_cast<milliseconds>(end - MonotonicNow());
    if (left <= milliseconds(0) || !ReadWithin(context, modem, byte, left, true)) {
      // A call that went, or an exchange no longer wanted, is no time-out of the host's.
      if (modem.IsCD() && !context.Cancelled()) context.LogEvent("Timed Out Waiting for ENQ...");
      return link_status::kNoEnq;
    }
    if (byte == kEOT) {
      context.LogEvent("EOT RECEIVED...WHEN WAITING FOR ENQ");
      return link_status::kEotForEnq;
    }
    if (byte == kENQ) {
      context.LogReceivedEvent("ENQ RECEIVED...");
      return link_status::kOpen;
    }
    if (context.Dialect().LogsStrayBytes) {
      context.LogEvent(fmt::format("Debug - Waiting for ENQ, Received (HEX) '{:x}'", static_cast<unsigned char>(byte)));
    }
  }
}

int StateOpen::Transact(CCommContext& context, std::string_view request, std::span<char, kReceiveBufferSize> receive) {
  context.ChangeState(context.Transacting());
  return context.Transact(request, receive);
}

int StateOpen::Close(CCommContext& context) {
  context.ChangeState(context.HangingUp());
  return context.Close();
}

// Transacting: the framed request, the framed answer.

int StateTransact::Open(CCommContext&, milliseconds) { return link_status::kAlreadyTransacting; }

int StateTransact::Close(CCommContext& context) {
  context.ChangeState(context.HangingUp());
  return context.Close();
}

int StateTransact::Transact(CCommContext& context, std::string_view request,
                            std::span<char, kReceiveBufferSize> receive) {
  if (context.Modem() == nullptr) return kTransactFailed;
  CModem& modem = *context.Modem();
  SetAsideWaiting(context, receive);
  modem.FlushOutput();
  for (int resends = 0;; ++resends) {
    if (SendFrame(context, request) < 0) return kTransactFailed;
    context.LogSent(request);
    int status = 0;
    const int received = ReceiveAnswer(context, receive, status);
    if (status == kHostNak && resends < kMaxResends) continue;
    return received;
  }
}

void StateTransact::SetAsideWaiting(CCommContext& context, std::span<char, kReceiveBufferSize> scratch) {
  CModem& modem = *context.Modem();
  const auto end = MonotonicNow() + context.Windows().Frame;
  for (int frames = 0; frames < kMaxSetAside && MonotonicNow() < end;) {
    char byte = 0;
    if (!ReadWithin(context, modem, byte, kQuietGap, false)) return;
    if (byte != kSTX) continue;
    std::fill(scratch.begin(), scratch.end(), '\0');
    int count = 0;
    const TFrame frame = ReadFrame(context, modem, scratch.first(kReceiveCapacity), count);
    if (frame == TFrame::Lost) return;
    if (frame != TFrame::Good) continue;
    // Taken, so that the host does not send it again after the request.
    modem.WriteByte(kACK, true);
    DrainOutput(modem);
    if (context.Dialect().LogsControlBytes) {
      LogFrame(context, scratch, count, kACK);
    } else {
      context.LogReceived(std::string_view(scratch.data(), static_cast<std::size_t>(count)));
    }
    context.LogEvent("AN ANSWER WAITED BEFORE THE REQUEST, NO REQUEST'S ANSWER, SET ASIDE...");
    context.ReportUnclaimed(std::string_view(scratch.data(), static_cast<std::size_t>(count)));
    ++frames;
  }
}

int StateTransact::Receive(CCommContext& context, std::span<char, kReceiveBufferSize> receive) {
  if (context.Modem() == nullptr) return kTransactFailed;
  int status = 0;
  return ReceiveAnswer(context, receive, status);
}

int StateTransact::ReceiveAnswer(CCommContext& context, std::span<char, kReceiveBufferSize> receive, int& status) {
  std::fill(receive.begin(), receive.end(), '\0');
  status = ReceiveFrame(context, receive.first(kReceiveCapacity));
  if (!context.Dialect().LogsControlBytes) {
    context.LogReceived(std::string_view(receive.data(), ::strnlen(receive.data(), receive.size())));
  }
  if (status <= 0) {
    receive[0] = '\0';
    return kTransactFailed;
  }
  receive[static_cast<std::size_t>(status)] = '\0';
  return status;
}

int StateTransact::SendFrame(CCommContext& context, std::string_view bytes) {
  CModem& modem = *context.Modem();
  modem.FlushOutput();
  if (!modem.IsCD() || !context.MaySend()) return kNoCarrier;
  // The first byte may reach the host.
  context.MarkSent();
  char lrc = kETX;
  for (const char c : bytes) lrc = static_cast<char>(lrc ^ c);
  bool written = modem.WriteByte(kSTX, true);
  for (std::size_t i = 0; written && i < bytes.size(); ++i) written = modem.WriteByte(bytes[i], false);
  written = written && modem.WriteByte(kETX, true) && modem.WriteByte(lrc, true);
  if (!written) return kNoCarrier;
  DrainOutput(modem);
  return static_cast<int>(bytes.size());
}

int StateTransact::ReceiveFrame(CCommContext& context, std::span<char> buffer) {
  CModem& modem = *context.Modem();
  const milliseconds window = context.Windows().Frame;
  const auto t0 = MonotonicNow();
  int naks = 0;
  bool refusedTooLong = false;
  while (Since(t0) < kReceiveWindows * window) {
    char byte = 0;
    if (!ReadWithin(context, modem, byte, window, true)) {
      if (!modem.IsCD()) return kNoCarrier;
      if (context.Cancelled()) return kNoFrame;
      continue;
    }
    if (byte == kEOT) {
      context.LogEvent("RECEIVED EOT...");
      return kHostEot;
    }
    if (byte == kNAK) {
      context.LogEvent("RECEIVED NAK...");
      return kHostNak;
    }
    if (byte == kENQ || byte == kACK) continue;
    if (byte == kSTX) {
      int count = 0;
      const TFrame frame = ReadFrame(context, modem, buffer, count);
      if (frame == TFrame::Lost) return kNoCarrier;
      if (context.Cancelled()) return kNoFrame;
      if (frame == TFrame::Good) {
        if (!modem.IsCD()) return kNoCarrier;
        modem.WriteByte(kACK, true);
        DrainOutput(modem);
        LogFrame(context, buffer, count, kACK);
        return count;
      }
      // An answer longer than the receive holds is never taken cut short:
      // refused once, and the exchange fails when it comes again.
      if (frame == TFrame::TooLong) {
        if (refusedTooLong) return kNoFrame;
        refusedTooLong = true;
      }
    }
    modem.FlushInput();
    modem.WriteByte(kNAK, true);
    LogFrame(context, buffer, StoredCount(buffer), kNAK);
    std::fill(buffer.begin(), buffer.end(), '\0');
    DrainOutput(modem);
    if (++naks >= kMaxNaks) return kNoFrame;
  }
  return kNoFrame;
}

StateTransact::TFrame StateTransact::ReadFrame(CCommContext& context, CModem& modem, std::span<char> buffer,
                                               int& count) {
  const milliseconds window = context.Windows().Frame;
  const auto start = MonotonicNow();
  char lrc = 0;
  std::size_t total = 0;
  count = 0;
  // Data up to ETX, or as far as the frame window reaches: the byte after
  // that is taken as the LRC.
  for (;;) {
    const milliseconds left = window - Since(start);
    if (left <= milliseconds(0)) break;
    char byte = 0;
    if (!ReadWithin(context, modem, byte, left, false)) return modem.IsCD() ? TFrame::Bad : TFrame::Lost;
    lrc = static_cast<char>(lrc ^ byte);
    if (byte == kETX) break;
    if (total < buffer.size()) buffer[total] = byte;
    ++total;
  }
  char check = 0;
  if (!ReadWithin(context, modem, check, window, true)) return modem.IsCD() ? TFrame::Bad : TFrame::Lost;
  if (check != lrc) {
    context.LogEvent("ERROR : LRC NOT MATCHED...");
    return TFrame::Bad;
  }
  if (total > buffer.size()) return TFrame::TooLong;
  count = static_cast<int>(total);
  return TFrame::Good;
}

// Hanging up: EOT, then the hang-up.

int StateHangup::Open(CCommContext& context, milliseconds budget) {
  context.ChangeState(context.Opening());
  return context.Open(budget);
}

int StateHangup::Transact(CCommContext& context, std::string_view request,
                          std::span<char, kReceiveBufferSize> receive) {
  context.ChangeState(context.Opening());
  return context.Transact(request, receive);
}

int StateHangup::Close(CCommContext& context) {
  if (std::unique_ptr<CModem>& modem = context.Modem()) {
    modem->FlushInput();
    modem->WriteByte(kEOT, true);
    DrainOutput(*modem);
    context.LogEvent("SENDING EOT...");
    if (context.Dialect().LogsControlBytes) context.LogControlSent(kEOT);
    modem->Hangup();
    context.LogEvent("DROPPED LINE...");
    modem.reset();
  }
  context.ChangeState(context.Opening());
  return 0;
}

}  // namespace quorlen
