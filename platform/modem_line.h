#pragma once
// Stand-in for a telephony data-modem line: a serial device driven with Hayes
// commands. The machine's lines are the sections of <root>/etc/modems.ini,
// one per line name:
//
//   [USR Modem]
//   DEVICE=/dev/ttyS0      the serial device (a pseudo-terminal in tests)
//   INIT=ATZ               the init string sent before every dial
//   FORMAT=7E1             data bits, parity (N, E, O), stop bits
//   CARRIER=DCD            how a call's carrier is seen: DCD, the device's
//                          carrier-detect signal; HANGUP, the far end closing
//                          its side (a pseudo-terminal has no signals); when
//                          absent, DCD where the device has modem signals
//   LOCKWAIT=25000         ms to wait for a line that another program holds
//   ANSWERWAIT=5000        ms to wait for the answer to a command
//   GUARDTIME=1000         ms of quiet around the escape sequence "+++"
//   SPEED=115200           the serial port's speed in bits per second (300 to
//                          115200); 115200 when absent. The rate of a call is
//                          the modem's to agree with the far end, so the
//                          link's own speed settings never reach the port
//
// Names compare without regard to case; of two sections of one name, the
// later one's values win. Every wait is bounded and measured on the
// monotonic clock. One object has one owner thread.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/named_lock.h"

namespace quorlen {

inline constexpr int kDefaultLineSpeed = 115200;

struct TModemLineSettings {
  std::string Name;
  std::string Device;
  std::string InitString;
  std::string Format = "7E1";
  std::string Carrier;  // "DCD", "HANGUP" or empty
  std::chrono::milliseconds LockWait{25000};
  std::chrono::milliseconds AnswerWait{5000};
  std::chrono::milliseconds GuardTime{1000};
  int Speed = kDefaultLineSpeed;
};

std::string ModemLinesFile();
// The line names in the file's order.
std::vector<std::string> ModemLineNames();
// False when no line has the name.
bool FindModemLine(const std::string& name, TModemLineSettings& line);

enum class TLineResult {
  Ok,
  NoDevice,    // no such device, or not a serial device
  Held,        // another program still had the line when the wait ended
  BadSetting,  // a FORMAT, CARRIER or speed this stand-in cannot use
};

enum class TModemAnswer { Ok, Connect, Busy, NoAnswer, NoCarrier, NoDialtone, Error, Silence, LineLost };

class TModemLine {
 public:
  TModemLine() = default;
  ~TModemLine();
  TModemLine(const TModemLine&) = delete;
  TModemLine& operator=(const TModemLine&) = delete;

  // Takes the line for this object alone (a lock named after the line and an
  // exclusive open of the device), waiting up to the line's LOCKWAIT while
  // another holder has it; then raw mode at `speed` in the line's format,
  // DTR raised.
  [[nodiscard]] TLineResult Open(const TModemLineSettings& line, int speed);
  bool IsOpen() const { return fd_ >= 0; }
  // Why the last Open failed, in the system's words ("No such file or
  // directory", "not a serial device", ...); empty after a success.
  const std::string& OpenError() const { return openError_; }

  // Sends a command line (CR added) and waits up to ANSWERWAIT for its answer.
  TModemAnswer Command(const std::string& command);
  // Sends "ATDT" and the number without waiting: the answer comes when the
  // call is set up (AwaitAnswer). False when it could not be written.
  bool Dial(const std::string& number);
  // The next result code within `limit`: Silence when none came, LineLost
  // when the far end closed the line. Echoes and other lines are skipped.
  TModemAnswer AwaitAnswer(std::chrono::milliseconds limit);

  // Whether a connected call still has its carrier.
  bool CarrierUp();

  // One byte of the call within `limit` (0: only what has already come).
  bool ReadByte(char& byte, std::chrono::milliseconds limit);
  bool WriteByte(char byte, std::chrono::milliseconds limit);
  void FlushInput();
  void FlushOutput();
  int PendingOutput() const;

  // Ends the call or the dial: DTR dropped where the device has modem
  // signals, otherwise the escape sequence (in a call) and "ATH". Nothing
  // is sent when the carrier is already gone or no call was placed.
  void Hangup();
  // Gives the device and the lock back, hanging up a call still up.
  void Close();

 private:
  enum class TRead { Byte, Timeout, Lost };
  TRead ReadRaw(char& byte, std::chrono::steady_clock::time_point deadline);
  bool FarEndGone();
  bool SignalCarrier() const;
  bool Write(const std::string& bytes, std::chrono::milliseconds limit);
  bool SendLine(const std::string& command);

  TModemLineSettings line_;
  TLineResult Failed(TLineResult result, std::string reason);

  std::optional<TNamedLock> lock_;
  std::string openError_;
  int fd_ = -1;
  bool signals_ = false;      // the device has modem signals
  bool senseSignal_ = false;  // carrier is the DCD signal (else the far end's close)
  bool dialling_ = false;     // a dial is out and not yet answered
  bool online_ = false;       // connected
  bool lost_ = false;         // the far end has gone
  std::optional<char> pushback_;
};

}  // namespace quorlen
