#pragma once
// The dial-up modem line of both local servers. One class serves KdrCom and
// FennickCom: what differs between them (their folder, FennickCom's trace of
// the close and its names of the operations) is data or an alias here.
//
// The line is a serial modem (or the simulated one) of <root>/etc/modems.ini,
// selected by the server's LINE setting. Open selects it; Dial takes the
// device for this server alone, sets the modem up with the stored
// configuration ("ModemSettings.mcf") or the line's init string and dials;
// AutoBaud waits for the call; the byte transfers, flushes and the transmit
// count serve the line protocol; Hangup ends the call and gives the device
// back for the other server; Close ends the use of the line.
//
// One thread owns an object: the call's state is read from the modem by that
// thread as it uses the line, so a far end that hangs up shows as a lost
// carrier and failed reads, never as a device closed under a reader. Every
// wait has a time limit.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "linkservers/link/low_level_trace.h"
#include "linkservers/link/modem_settings.h"
#include "platform/modem_line.h"

namespace quorlen {

struct TModemDialect {
  const char* Folder;  // where the trace and "ModemSettings.mcf" are
  bool TracesClose;    // "CModem::Close()" written by Close
};

// How a dial the modem answered without a call ends: the modem's answer, the
// trace's words of it (null: the trace words it its own way, or not at all)
// and the link status that reports it, so that a call that reached no host
// is told in the modem's own words (busy, no answer, no carrier ...).
struct TDialEnd {
  TModemAnswer Answer;
  const char* Trace;
  int Status;
};
// Every answer but CONNECT has its row.
std::span<const TDialEnd> DialEnds();
// The link status of a dial the modem answered so.
int DialEndStatus(TModemAnswer answer);

inline constexpr TModemDialect kKdrComModem{"C:\\TWL\\", false};
inline constexpr TModemDialect kFennickComModem{"C:\\FZ\\", true};

class CModem {
 public:
  // Results of AutoBaud.
  static constexpr int kConnected = 1200;
  static constexpr int kNoConnect = -1;
  static constexpr int kModemError = -5;
  // How long one byte may take to go out before the write fails.
  static constexpr int kWriteLimitMs = 5000;

  CModem(const TModemDialect& dialect, std::unique_ptr<IModemSettings> settings);
  virtual ~CModem();
  CModem(const CModem&) = delete;
  CModem& operator=(const CModem&) = delete;

  // Selects the line named by LINE. Both arguments are not used: the device
  // and its speed come from the line and the settings.
  bool Open(int port, int speed);
  bool Close();
  bool Dial(const std::string& number);
  // kConnected, kNoConnect (not connected within the time) or kModemError
  // (connected, but the line is not usable).
  int AutoBaud(int milliseconds);
  // How the last dial that AutoBaud saw end without a call ended, as a link
  // status (DialEnds); the status of no connection before any such end.
  int LastDialStatus() const { return lastDialStatus_; }
  bool IsCD();
  // `trace`: the byte is a control byte of the line protocol and goes into
  // the low-level trace (data bytes never do).
  bool ReadByte(char& byte, int milliseconds, bool trace);
  bool WriteByte(char byte, bool trace);
  void FlushInput();
  void FlushOutput();
  int GetTransmitCount();
  bool Hangup();
  void HandleTAPIError(std::uint32_t code);
  bool IsBeingDestroyed() const { return beingDestroyed_; }

  // FennickCom's names of the same operations.
  bool IsLineUp() { return IsCD(); }
  bool Read(char& byte, int milliseconds, bool trace) { return ReadByte(byte, milliseconds, trace); }
  bool Write(char byte, bool trace) { return WriteByte(byte, trace); }
  void PurgeInput() { FlushInput(); }
  void PurgeOutput() { FlushOutput(); }
  int PendingOutput() { return GetTransmitCount(); }
  bool HangUp() { return Hangup(); }

 private:
  enum class TCallState { Idle, Dialling, Connected, Disconnected };

  int SelectLine();
  std::string ModemConfiguration();
  void Disconnected(const char* text);
  void Trace(const std::string& text) { trace_.Line(text); }

  const TModemDialect& dialect_;
  std::unique_ptr<IModemSettings> settings_;
  TLowLevelTrace trace_;
  TModemLineSettings line_;
  TModemLine device_;
  bool initialised_ = false;  // Open ran (the counterpart of a telephony session)
  bool open_ = false;         // a line was selected
  bool handle_ = false;       // the connected call's bytes may be read and written
  bool carrier_ = false;
  TCallState state_ = TCallState::Idle;
  int lastDialStatus_;
  bool beingDestroyed_ = false;
};

}  // namespace quorlen
