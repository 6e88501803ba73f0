/*
 * Drives one modem call through the states Idle, Dialling, Connected and Disconnected. Open picks
 * the line by name, Dial takes the device and starts the call, AutoBaud waits for the answer and
 * sets handle_, and Hangup or Close gives the device back. The transfers, flushes and carrier
 * check do nothing useful until handle_ is set. A lost carrier is noticed by the calls that use
 * the line, which all report it through Disconnected; that clears handle_ but leaves the device
 * open for Hangup.
 */
#include "linkservers/link/modem.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "linkservers/link/comm_state.h"
#include "linkservers/link/modem_texts.h"
#include "platform/ascii_text.h"
#include "platform/modem_settings_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kHostDisconnected = "TAPI MESSAGE - HOST DISCONNECTED";

// The row for Error has no words because AutoBaud traces that case itself.
constexpr TDialEnd kDialEnds[] = {
    {TModemAnswer::Busy, "TAPI MESSAGE - DISCONNECTED - BUSY", link_status::kBusy},
    {TModemAnswer::NoAnswer, "TAPI MESSAGE - DISCONNECTED - NO ANSWER", link_status::kNoAnswer},
    {TModemAnswer::NoDialtone, "TAPI MESSAGE - DISCONNECTED - NO DIAL TONE", link_status::kNoDialTone},
    {TModemAnswer::NoCarrier, "TAPI MESSAGE - DISCONNECTED UNKNOWN REASON", link_status::kNoCarrier},
    {TModemAnswer::Ok, "TAPI MESSAGE - DISCONNECTED UNKNOWN REASON", link_status::kNoConnect},
    {TModemAnswer::LineLost, "TAPI MESSAGE - DISCONNECTED UNKNOWN REASON", link_status::kCarrierLost},
    {TModemAnswer::Error, nullptr, link_status::kModemErrorAtConnect},
    // No answer at all within the time: the call stays being dialled until the hang-up.
    {TModemAnswer::Silence, nullptr, link_status::kNoConnect},
};

// Only the characters of a dial string: a phone number from the settings
// file cannot end the dial command and give the modem commands of its own.
bool Dialable(const std::string& number) {
  // strchr also finds the terminating zero of its list, so a zero byte in the number has to be
  // ruled out first.
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c != '\0' && std::strchr("*#,!@WwPpTtAaBbCcDd -()", c) != nullptr);
  });
}

// A stored configuration is sent to the modem as one command line.
bool OneCommandLine(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::chrono::milliseconds Ms(int milliseconds) { return std::chrono::milliseconds(std::max(0, milliseconds)); }

}  // namespace

std::span<const TDialEnd> DialEnds() { return kDialEnds; }

int DialEndStatus(TModemAnswer answer) {
  for (const TDialEnd& end : kDialEnds) {
    if (end.Answer == answer) return end.Status;
  }
  // Reached for an answer without a row, such as Connect.
  return link_status::kNoConnect;
}

// The trace asks settings_ whether to log, so settings_ has to stay declared before trace_ in the
// class. That setting is read once here and holds for the object's life. The dialect is kept by
// reference and must outlive the modem.
CModem::CModem(const TModemDialect& dialect, std::unique_ptr<IModemSettings> settings)
    : dialect_(dialect),
      settings_(std::move(settings)),
      trace_(dialect.Folder, settings_->ShouldLogLowLevel()),
      lastDialStatus_(link_status::kNoConnect) {
  Trace("CModem Constructor");
}

CModem::~CModem() {
  beingDestroyed_ = true;
  Trace("CModem Destructor");
  Close();
}

// Takes no device yet: it finds the line's settings and resets the call's state, and the device
// itself is opened by each Dial.
bool CModem::Open(int /*port*/, int /*speed*/) {
  Trace("CModem::Open()");
  Trace("Calling lineInitializeEx()...");
  initialised_ = true;
  handle_ = carrier_ = false;
  state_ = TCallState::Idle;
  if (SelectLine() < 0) {
    Trace("SelectLine() Failed!!!");
    initialised_ = false;
    return false;
  }
  open_ = true;
  return true;
}

// Returns the index of the line whose name matches LINE regardless of case, or -1 when there is
// none or its settings cannot be found. The loop runs on after a match, so the last of several
// equal names wins.
int CModem::SelectLine() {
  const std::string wanted = UpperCase(settings_->GetLineName());
  const std::vector<std::string> names = ModemLineNames();
  int selected = -1;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Trace(fmt::format("Calling lineNegotiateAPIVerision() on Device {}", i));
    if (UpperCase(names[i]) == wanted) {
      selected = static_cast<int>(i);
      Trace("SELECTED LINE :  " + names[i]);
    }
  }
  if (selected >= 0 && !FindModemLine(names[selected], line_)) selected = -1;
  return selected;
}

bool CModem::Close() {
  if (dialect_.TracesClose) Trace("CModem::Close()");
  if (initialised_) {
    Trace("Calling lineShutdown()...");
    initialised_ = false;
  }
  // A line still held goes back to the other server with the session.
  device_.Close();
  handle_ = carrier_ = false;
  state_ = TCallState::Idle;
  open_ = false;
  return true;
}

// Returns true once the dial has been started, not once it is answered; AutoBaud finds that out.
// When a step after the open fails, the device stays held until Hangup, Close or the next Dial
// releases it.
bool CModem::Dial(const std::string& number) {
  Trace("CModem::Dial()");
  if (device_.IsOpen()) Hangup();
  Trace("Calling lineOpen()...");
  // The port runs at the line's own speed: PRIMARYMODEMSPEED is the call's
  // rate ("" or 1440 for 14400 would be no speed a serial port has).
  const TLineResult opened = device_.Open(line_, line_.Speed);
  if (opened != TLineResult::Ok) {
    HandleTAPIError(LineErrorOf(opened));
    Trace("lineOpen() Failed!!!");
    return false;
  }
  const std::string init = ModemConfiguration();
  Trace("Calling lineMakeCall()...");
  if (!Dialable(number)) {
    Trace("lineMakeCall() Failed!!!");
    HandleTAPIError(kLineErrInvalParam);
    return false;
  }
  // A line without any configuration still gets a plain "AT", so the modem must answer Ok before
  // the number is dialled.
  if (device_.Command(init.empty() ? "AT" : init) != TModemAnswer::Ok || !device_.Dial(number)) {
    Trace("lineMakeCall() Failed!!!");
    HandleTAPIError(kLineErrOperationFailed);
    return false;
  }
  state_ = TCallState::Dialling;
  return true;
}

// Every failure falls back to the line's own init string, so a missing, short or unusable file
// does not stop the dial. The read result tells how far the reading got, and the trace lines
// follow those steps.
std::string CModem::ModemConfiguration() {
  Trace("Opening Modem Configuration File...");
  std::string configuration;
  const TModemSettingsRead read =
      ReadModemSettingsFile(MapPath(std::string(dialect_.Folder) + kModemSettingsFileName), configuration);
  if (read == TModemSettingsRead::NoFile) {
    Trace("***Failed opening modem configuration file***");
    return line_.InitString;
  }
  Trace("Reading Size from Modem Configuration File...");
  if (read == TModemSettingsRead::NoSize) {
    Trace("***Failed reading size from Modem Config File***");
    return line_.InitString;
  }
  Trace("Reading DEVICECONFIG from Modem Configuration File...");
  if (read == TModemSettingsRead::ShortConfig) {
    Trace("***Failed reading Modem Configuration***");
    return line_.InitString;
  }
  Trace("Calling lineSetDevConfig()...");
  if (!OneCommandLine(configuration)) {
    Trace("***lineSetDevConfig Failed***");
    HandleTAPIError(kLineErrInvalParam);
    return line_.InitString;
  }
  return configuration;
}

// Waits only while a dial is pending. Called again on a connected call it returns kConnected at
// once, and with no call it returns kNoConnect without waiting.
int CModem::AutoBaud(int milliseconds) {
  Trace("CModem::AutoBaud()");
  if (state_ == TCallState::Dialling) {
    const TModemAnswer answer = device_.AwaitAnswer(Ms(milliseconds));
    if (answer == TModemAnswer::Connect) {
      Trace("TAPI MESSAGE - CONNECTED SUCCESSFULLY...");
      state_ = TCallState::Connected;
      carrier_ = true;
    } else {
      lastDialStatus_ = DialEndStatus(answer);
      if (answer == TModemAnswer::Error) {
        Trace("lineMakeCall() Failed!!!");
        HandleTAPIError(kLineErrOperationFailed);
        // Idle makes the following Hangup skip the drop. After Silence the state stays Dialling
        // instead, so that Hangup still ends the call.
        state_ = TCallState::Idle;
      }
      for (const TDialEnd& end : kDialEnds) {
        if (end.Answer == answer && end.Trace != nullptr) Disconnected(end.Trace);
      }
    }
  }
  if (state_ != TCallState::Connected) {
    Trace("Debug - CModem::AutoBaud  return NoConnect");
    return kNoConnect;
  }
  // The carrier may have gone between the modem's answer and this point. It is checked here only
  // until handle_ is set; later losses are found by IsCD and the transfers.
  if (!handle_ && !device_.CarrierUp()) {
    Disconnected(kHostDisconnected);
    Trace("lineGetID Failed...");
    HandleTAPIError(kLineErrInvalCallHandle);
    Trace("Failed Getting Device Handle");
    Trace("Debug - CModem::AutoBaud  return ModemError");
    return kModemError;
  }
  handle_ = true;
  Trace("Debug - CModem::AutoBaud  return 1200");
  return kConnected;
}

void CModem::Disconnected(const char* text) {
  Trace(text);
  // Has to be taken before the state is overwritten, or the drop would never be traced.
  const bool call = state_ == TCallState::Dialling || state_ == TCallState::Connected;
  state_ = TCallState::Disconnected;
  carrier_ = false;
  if (call) Trace("STATE DISCONNECTED : Calling lineDrop()...");
  if (handle_) {
    Trace("STATE DISCONNECTED : Closing Comm Handle...");
    handle_ = false;
  }
}

// False until AutoBaud has succeeded, even if the modem already has a carrier.
bool CModem::IsCD() {
  if (!open_ || !handle_) return false;
  if (!device_.CarrierUp()) Disconnected(kHostDisconnected);
  return carrier_;
}

bool CModem::ReadByte(char& byte, int milliseconds, bool trace) {
  if (!handle_) return false;
  const bool read = device_.ReadByte(byte, Ms(milliseconds));
  // A failed read with the carrier still up is just a time-out and leaves the call connected, so
  // the caller may read again. With the carrier gone, handle_ is cleared and later transfers fail
  // at once without touching the device.
  if (!read && !device_.CarrierUp()) Disconnected(kHostDisconnected);
  trace_.Received(read, byte, trace);
  return read;
}

bool CModem::WriteByte(char byte, bool trace) {
  if (!handle_) return false;
  const bool written = device_.WriteByte(byte, Ms(kWriteLimitMs));
  if (!written && !device_.CarrierUp()) Disconnected(kHostDisconnected);
  trace_.Sent(written, byte, trace);
  return written;
}

void CModem::FlushInput() {
  if (handle_) device_.FlushInput();
}

void CModem::FlushOutput() {
  if (handle_) device_.FlushOutput();
}

// Reports 0 without a handle, which ends a caller's wait for the output to drain as soon as the
// call is lost.
int CModem::GetTransmitCount() { return handle_ ? device_.PendingOutput() : 0; }

bool CModem::Hangup() {
  Trace("CModem::HangUp()");
  if (handle_) {
    Trace("Closing Communication Handle...");
    handle_ = false;
  }
  // A call already marked Disconnected needs no drop, but its device is still open and is closed
  // below.
  if (state_ == TCallState::Dialling || state_ == TCallState::Connected) {
    Trace("Calling lineDrop()...");
    device_.Hangup();
  }
  if (device_.IsOpen()) {
    Trace("Calling lineClose()...");
    device_.Close();
  }
  state_ = TCallState::Idle;
  carrier_ = false;
  return true;
}

void CModem::HandleTAPIError(std::uint32_t code) { Trace(TapiErrorText(code)); }

}  // namespace quorlen
