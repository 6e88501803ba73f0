/*
 * Reads the settings of modem lines from an ini file and runs a call over one with AT commands.
 * Open claims and sets up the device, Dial sends the number, AwaitAnswer waits for the modem's
 * word on it, and ReadByte and WriteByte then carry the call until Hangup or Close. Reads go
 * through ReadRaw, which watches the carrier as it waits, and writes through Write. They share
 * three flags: dialling_ from a sent number to its result, online_ while a call is up, and lost_,
 * which stays set until Close, so a lost line has to be opened again.
 */
#include "platform/modem_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <thread>

#include "platform/ascii_text.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

using std::chrono::milliseconds;
using Deadline = std::chrono::steady_clock::time_point;

// How often a wait looks at the carrier-detect signal, which wakes no poll.
constexpr milliseconds kSignalStep{20};
// How often a wait for a line that another program holds tries again.
constexpr milliseconds kLockStep{20};
// How long DTR stays down for the modem to hang up.
constexpr milliseconds kDtrDrop{250};
// A line of modem output longer than this is no result code.
constexpr std::size_t kLongestAnswer = 80;

struct TSpeed {
  int Bits;
  speed_t Code;
};
constexpr TSpeed kSpeeds[] = {{300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},  {4800, B4800},
                              {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};

struct TResultCode {
  const char* Text;
  TModemAnswer Answer;
};
// "CONNECT" may be followed by the speed ("CONNECT 1200").
constexpr TResultCode kResultCodes[] = {
    {"OK", TModemAnswer::Ok},         {"CONNECT", TModemAnswer::Connect},         {"BUSY", TModemAnswer::Busy},
    {"NO ANSWER", TModemAnswer::NoAnswer}, {"NO CARRIER", TModemAnswer::NoCarrier},
    {"NO DIALTONE", TModemAnswer::NoDialtone}, {"NO DIAL TONE", TModemAnswer::NoDialtone},
    {"ERROR", TModemAnswer::Error},
};

// The whole line must be the code, so that an echoed command or other output is not taken for an
// answer. Only CONNECT may have more after a space: "connect 1200" is Connect, "CONNECTED" is
// nothing.
std::optional<TModemAnswer> ResultCode(const std::string& line) {
  const std::string text = UpperCase(Trim(line));
  for (const TResultCode& code : kResultCodes) {
    const std::string name = code.Text;
    if (text == name || (code.Answer == TModemAnswer::Connect && text.rfind(name + " ", 0) == 0)) return code.Answer;
  }
  return std::nullopt;
}

// "7E1": data bits 5 to 8, parity N, E or O, stop bits 1 or 2.
bool CharacterFormat(const std::string& format, tcflag_t& flags) {
  const std::string f = UpperCase(Trim(format));
  if (f.size() != 3 || f[0] < '5' || f[0] > '8') return false;
  constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // The digit picks its size by distance from '5': "7E1" gives index 2, CS7. Parity and stop bits
  // are added to it below.
  flags = kSizes[f[0] - '5'];
  if (f[1] == 'E') {
    flags |= PARENB;
  } else if (f[1] == 'O') {
    flags |= PARENB | PARODD;
  } else if (f[1] != 'N') {
    return false;
  }
  if (f[2] == '2') {
    flags |= CSTOPB;
  } else if (f[2] != '1') {
    return false;
  }
  return true;
}

// A negative time in the file counts as 0, so no deadline made from it lies in the past.
milliseconds Ms(const TMemIniFile& ini, const std::string& section, const char* key, milliseconds fallback) {
  return milliseconds(std::max<long long>(0, ini.ReadInteger(section, key, fallback.count())));
}

// Rounded up, so that 0 means the deadline has passed: 0.3 ms left gives 1, where rounding down
// would end a wait early.
milliseconds Left(Deadline deadline) {
  const auto now = MonotonicNow();
  return deadline > now ? std::chrono::ceil<milliseconds>(deadline - now) : milliseconds(0);
}

}  // namespace

std::string ModemLinesFile() { return JoinPath(JoinPath(QuorlenRoot(), "etc"), "modems.ini"); }

std::vector<std::string> ModemLineNames() { return TMemIniFile(ModemLinesFile()).ReadSections(); }

bool FindModemLine(const std::string& name, TModemLineSettings& line) {
  // The file reader takes two sections of one name (in any case) as one, the
  // later values winning.
  const TMemIniFile ini(ModemLinesFile());
  // The caller's line is left as it was when the name has no section.
  if (!ini.SectionExists(name)) return false;
  const TModemLineSettings defaults;
  line = defaults;
  line.Name = name;
  line.Device = ini.ReadString(name, "DEVICE", "");
  line.InitString = ini.ReadString(name, "INIT", "");
  line.Format = ini.ReadString(name, "FORMAT", defaults.Format);
  line.Carrier = UpperCase(ini.ReadString(name, "CARRIER", ""));
  line.LockWait = Ms(ini, name, "LOCKWAIT", defaults.LockWait);
  line.Speed = static_cast<int>(ini.ReadInteger(name, "SPEED", defaults.Speed));
  line.AnswerWait = Ms(ini, name, "ANSWERWAIT", defaults.AnswerWait);
  line.GuardTime = Ms(ini, name, "GUARDTIME", defaults.GuardTime);
  return true;
}

TModemLine::~TModemLine() { Close(); }

// On Ok the lock and the device are both held until Close. On a failure neither is, and the reason
// is in openError_. The settings are checked before the lock is taken, so a bad one fails without
// waiting for the line.
TLineResult TModemLine::Open(const TModemLineSettings& line, int speed) {
  Close();
  openError_.clear();
  const auto rate = std::find_if(std::begin(kSpeeds), std::end(kSpeeds), [&](const TSpeed& s) { return s.Bits == speed; });
  tcflag_t format = 0;
  if (rate == std::end(kSpeeds)) return Failed(TLineResult::BadSetting, "speed " + std::to_string(speed) + " not supported");
  if (!CharacterFormat(line.Format, format)) return Failed(TLineResult::BadSetting, "FORMAT " + line.Format + " not supported");
  if (!line.Carrier.empty() && line.Carrier != "DCD" && line.Carrier != "HANGUP") {
    return Failed(TLineResult::BadSetting, "CARRIER " + line.Carrier + " not supported");
  }
  if (line.Device.empty()) return Failed(TLineResult::NoDevice, "no DEVICE set for the line in " + ModemLinesFile());

  // Both local servers dial on the same device: the lock keeps them apart
  // whoever they run as, the exclusive open keeps out other programs.
  lock_.emplace("Modem Line " + UpperCase(line.Name));
  const Deadline deadline = MonotonicNow() + line.LockWait;
  int fd = -1;
  for (;;) {
    if (lock_->Acquire()) {
      fd = ::open(line.Device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) break;
      const int error = errno;
      // Not kept while sleeping, so that another user of the lock can have its turn. Only EBUSY is
      // worth another try; any other error would be the same next time.
      lock_->Release();
      if (error != EBUSY) {
        lock_.reset();
        return Failed(TLineResult::NoDevice, std::strerror(error));
      }
    }
    // One deadline covers both waits, for the lock and for a busy device. It is looked at after a
    // try, so a LOCKWAIT of 0 still tries once.
    const milliseconds left = Left(deadline);
    if (left.count() == 0) {
      lock_.reset();
      return Failed(TLineResult::Held, "another program still holds the line");
    }
    std::this_thread::sleep_for(std::min(left, kLockStep));
  }

  termios t{};
  if (::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &t) != 0) {
    const int error = errno;
    ::close(fd);
    lock_.reset();
    return Failed(TLineResult::NoDevice, error == ENOTTY ? "not a serial device" : std::strerror(error));
  }
  int bits = 0;
  // A device that cannot report its modem signals has no DTR to drop either, so Hangup goes by
  // this too.
  signals_ = ::ioctl(fd, TIOCMGET, &bits) == 0;
  // A pseudo-terminal (no modem signals) has no line of its own: it keeps
  // 8 data bits without parity and refuses any other format.
  if (!signals_) format = CS8;
  ::cfmakeraw(&t);
  // Cleared first because the format is only ORed in: a CS7 over a CS8 left standing would still
  // read as CS8.
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // CLOCAL: a dropped carrier is watched here rather than hanging up the device.
  t.c_cflag |= format | CREAD | CLOCAL | HUPCL;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, rate->Code);
  ::cfsetospeed(&t, rate->Code);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    const int error = errno;
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    lock_.reset();
    return Failed(TLineResult::NoDevice, std::strerror(error));
  }
  if (signals_) {
    const int up = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &up);
  }
  // An empty CARRIER follows what the device can do. DCD insists on the signal, and HANGUP leaves
  // it aside and goes by the hang-up that poll reports.
  senseSignal_ = line.Carrier == "DCD" || (line.Carrier.empty() && signals_);
  ::tcflush(fd, TCIOFLUSH);
  line_ = line;
  fd_ = fd;
  return TLineResult::Ok;
}

// Keeps the reason and hands the result back, so that Open can fail in one statement. Close leaves
// the reason standing.
TLineResult TModemLine::Failed(TLineResult result, std::string reason) {
  openError_ = std::move(reason);
  return result;
}

void TModemLine::Close() {
  if (fd_ >= 0) {
    // A call still up ends with the line, as a modem hangs up when its
    // terminal goes away.
    if (dialling_ || online_) Hangup();
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }
  // After the device is closed, so that the next holder of the lock does not find it still open
  // here.
  lock_.reset();
  signals_ = senseSignal_ = dialling_ = online_ = lost_ = false;
  pushback_.reset();
}

bool TModemLine::SignalCarrier() const {
  int bits = 0;
  return ::ioctl(fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CD) != 0;
}

bool TModemLine::FarEndGone() {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) lost_ = true;
  return lost_;
}

// A carrier once seen down sets lost_, so a signal that comes back does not revive the call.
bool TModemLine::CarrierUp() {
  if (fd_ < 0 || !online_ || lost_) return false;
  if (senseSignal_) {
    if (!SignalCarrier()) lost_ = true;
  } else {
    FarEndGone();
  }
  return !lost_;
}

// Gives one byte, the one AwaitAnswer put back before any from the device. A line that is not open
// reads as a timeout, not as lost.
TModemLine::TRead TModemLine::ReadRaw(char& byte, Deadline deadline) {
  if (pushback_) {
    byte = *pushback_;
    pushback_.reset();
    return TRead::Byte;
  }
  for (;;) {
    if (fd_ < 0) return TRead::Timeout;
    if (lost_ || (online_ && senseSignal_ && !CarrierUp())) return TRead::Lost;
    milliseconds wait = Left(deadline);
    // Wakes every 20 ms to look at the signal again; without it a dropped carrier would go unseen
    // until the deadline.
    if (online_ && senseSignal_) wait = std::min(wait, kSignalStep);
    pollfd p{fd_, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (n < 0 && errno != EINTR) return TRead::Timeout;
    if (n > 0) {
      if ((p.revents & POLLIN) != 0) {
        const ssize_t r = ::read(fd_, &byte, 1);
        if (r == 1) return TRead::Byte;
        // poll has just reported input, so a read of 0 bytes means the far end hung up, not that
        // nothing has come yet.
        if (r == 0 || (errno != EAGAIN && errno != EINTR)) lost_ = true;
      } else if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        lost_ = true;
      }
      if (lost_) return TRead::Lost;
    }
    // Checked after the poll, so that a limit of 0 still takes a byte that is already there.
    if (Left(deadline).count() == 0) return TRead::Timeout;
  }
}

// False may follow a part of the bytes having gone out. The limit counts only while the device
// takes nothing more.
bool TModemLine::Write(const std::string& bytes, milliseconds limit) {
  if (fd_ < 0 || lost_) return false;
  const Deadline deadline = MonotonicNow() + limit;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      if (errno == EIO) lost_ = true;
      return false;
    }
    const milliseconds left = Left(deadline);
    if (left.count() == 0) return false;
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
  return true;
}

// Old input goes first, or a result code left from before would pass for the answer to this
// command.
bool TModemLine::SendLine(const std::string& command) {
  FlushInput();
  return Write(command + "\r", line_.AnswerWait);
}

TModemAnswer TModemLine::Command(const std::string& command) {
  if (!SendLine(command)) return lost_ ? TModemAnswer::LineLost : TModemAnswer::Silence;
  return AwaitAnswer(line_.AnswerWait);
}

// True says only that the number was sent. The outcome comes from AwaitAnswer, and until then
// dialling_ lets Hangup break off the attempt.
bool TModemLine::Dial(const std::string& number) {
  dialling_ = SendLine("ATDT" + number);
  return dialling_;
}

TModemAnswer TModemLine::AwaitAnswer(milliseconds limit) {
  const Deadline deadline = MonotonicNow() + limit;
  std::string text;
  for (;;) {
    char c = 0;
    const TRead r = ReadRaw(c, deadline);
    if (r == TRead::Lost) {
      dialling_ = online_ = false;
      return TModemAnswer::LineLost;
    }
    // dialling_ stays set, so a call that got no answer in time can still be hung up.
    if (r == TRead::Timeout) return TModemAnswer::Silence;
    if (c != '\r' && c != '\n') {
      // The 81st byte of a line empties the text and is itself dropped; collecting starts again
      // with the next one.
      text = text.size() < kLongestAnswer ? text + c : std::string();
      continue;
    }
    const std::optional<TModemAnswer> answer = ResultCode(text);
    text.clear();
    // Blank lines and the echo of the command end up here and are passed over within the same
    // deadline.
    if (!answer) continue;
    // The call's first byte may follow "CONNECT" at once: keep anything but
    // the line feed of the answer's line end.
    char next = 0;
    if (c == '\r' && ReadRaw(next, MonotonicNow()) == TRead::Byte && next != '\n') pushback_ = next;
    dialling_ = false;
    // "OK" in a call answers the escape sequence: the call is still up.
    if (*answer == TModemAnswer::Connect) {
      online_ = true;
    } else if (*answer != TModemAnswer::Ok) {
      online_ = false;
    }
    return *answer;
  }
}

bool TModemLine::ReadByte(char& byte, milliseconds limit) {
  return ReadRaw(byte, MonotonicNow() + limit) == TRead::Byte;
}

bool TModemLine::WriteByte(char byte, milliseconds limit) { return Write(std::string(1, byte), limit); }

void TModemLine::FlushInput() {
  // The byte put back came before the flush and would otherwise be read after it.
  pushback_.reset();
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

void TModemLine::FlushOutput() {
  if (fd_ >= 0) ::tcflush(fd_, TCOFLUSH);
}

int TModemLine::PendingOutput() const {
  int count = 0;
  return fd_ >= 0 && ::ioctl(fd_, TIOCOUTQ, &count) == 0 ? count : 0;
}

// Drops DTR where the device has signals; elsewhere it goes back to command mode with "+++" and
// sends ATH. Does nothing on the line when no call is up or being dialled.
void TModemLine::Hangup() {
  const bool call = dialling_ || CarrierUp();
  if (fd_ >= 0 && call) {
    if (signals_) {
      const int dtr = TIOCM_DTR;
      ::ioctl(fd_, TIOCMBIC, &dtr);
      std::this_thread::sleep_for(kDtrDrop);
      ::ioctl(fd_, TIOCMBIS, &dtr);
    } else {
      if (online_) {
        // The escape sequence counts only with quiet on the line around it.
        std::this_thread::sleep_for(line_.GuardTime);
        // The modem says OK only after the quiet that follows the sequence, so the guard time is
        // added: 1 s of guard and 5 s of answer wait make 6 s.
        if (Write("+++", line_.AnswerWait)) (void)AwaitAnswer(line_.GuardTime + line_.AnswerWait);
      }
      // A call still being dialled comes straight here, since the modem is not yet passing data
      // and needs no escape.
      if (!lost_) (void)Command("ATH");
    }
  }
  dialling_ = online_ = false;
}

}  // namespace quorlen
