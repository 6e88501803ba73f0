/*
 * Drives a TModemLine over a pseudo-terminal, with the test playing the modem on the master side
 * while the line opens the other side as its device. Settings go through the file: a test writes
 * etc/modems.ini under its temporary root, FindModemLine reads the section back, and Open gets the
 * result. Send puts in what a modem would say, and Take collects what the line sent out. Where a
 * call waits for a reply in the middle of its work, a second thread has to play the modem, or the
 * call would only run into its time limit.
 */
#include "platform/modem_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/fd_io.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using std::chrono::milliseconds;

// The far side of a line: the master of a pseudo-terminal.
class FarEnd {
 public:
  // The other side can be opened only after grantpt and unlockpt, so the name is taken last. If a
  // step fails, Device() stays empty. O_NOCTTY keeps the terminal from becoming the test process's
  // controlling one.
  FarEnd() {
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0 && ::grantpt(fd_) == 0 && ::unlockpt(fd_) == 0) device_ = ::ptsname(fd_);
  }
  ~FarEnd() { HangUp(); }
  const std::string& Device() const { return device_; }
  void Send(const std::string& bytes) const { ASSERT_TRUE(WriteAll(fd_, bytes)); }
  // Closing the master is what the line sees as a hang-up. The -1 lets a test hang up early and
  // the destructor call this again without closing a descriptor number that has since been given
  // to something else.
  void HangUp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // What the line sent, until `stop` came or nothing more within the limit.
  std::string Take(const std::string& stop, milliseconds limit = milliseconds(2000)) const {
    std::string got;
    pollfd p{fd_, POLLIN, 0};
    // The limit starts anew with each poll, so it bounds the silence between pieces, not the whole
    // wait. Bytes that arrive together with `stop` are returned too and are gone for the next
    // Take.
    while (got.find(stop) == std::string::npos && ::poll(&p, 1, static_cast<int>(limit.count())) > 0) {
      char buffer[256];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      // An end of file or an error ends the wait; the caller gets what came before it.
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int fd_ = -1;
  std::string device_;
};

class ModemLineTest : public testing::TempRootTest {
 protected:
  void WriteLines(const std::string& text) { root_.Write("etc/modems.ini", text); }
  // A line on the far end's device with short waits.
  TModemLineSettings Line(const std::string& extra = "") { return Line(far_, extra); }
  TModemLineSettings Line(const FarEnd& far, const std::string& extra = "") {
    // `extra` comes last, so that a key repeated there takes the place of the one above:
    // "DEVICE=\r\n" gives a line without a device, "LOCKWAIT=50\r\n" only adds to it.
    WriteLines("[Test Line]\r\nDEVICE=" + far.Device() + "\r\nANSWERWAIT=500\r\nGUARDTIME=20\r\n" + extra);
    TModemLineSettings line;
    EXPECT_TRUE(FindModemLine("Test Line", line));
    return line;
  }
  FarEnd far_;
};

TEST_F(ModemLineTest, LinesAreFoundByNameInAnyCaseWithTheirDefaults) {
  WriteLines(
      "[USR Modem]\r\nDEVICE=/dev/ttyS0\r\n[Line 2]\r\nDEVICE=/dev/ttyUSB0\r\nINIT=AT&F E0\r\nFORMAT=8N1\r\n"
      "CARRIER=hangup\r\nLOCKWAIT=100\r\nANSWERWAIT=200\r\nGUARDTIME=300\r\n[usr modem]\r\nINIT=ATZ\r\n");
  // Two sections whose names differ only in case are one line, listed once, in its first spelling
  // and at its first place.
  EXPECT_EQ(ModemLineNames(), (std::vector<std::string>{"USR Modem", "Line 2"}));
  TModemLineSettings line;
  ASSERT_TRUE(FindModemLine("usr MODEM", line));
  EXPECT_EQ(line.Device, "/dev/ttyS0");
  EXPECT_EQ(line.InitString, "ATZ");  // the later section of the name
  EXPECT_EQ(line.Format, "7E1");
  EXPECT_EQ(line.Carrier, "");
  EXPECT_EQ(line.LockWait, milliseconds(25000));
  EXPECT_EQ(line.AnswerWait, milliseconds(5000));
  EXPECT_EQ(line.GuardTime, milliseconds(1000));
  // The same `line` is filled a second time, so values of the first modem left standing would show
  // in the checks below.
  ASSERT_TRUE(FindModemLine("LINE 2", line));
  EXPECT_EQ(line.Format, "8N1");
  EXPECT_EQ(line.Carrier, "HANGUP");
  EXPECT_EQ(line.LockWait, milliseconds(100));
  EXPECT_EQ(line.AnswerWait, milliseconds(200));
  EXPECT_EQ(line.GuardTime, milliseconds(300));
  EXPECT_FALSE(FindModemLine("Line 3", line));
}

TEST_F(ModemLineTest, OpenRefusesWhatItCannotUse) {
  struct Case {
    std::string keys;
    int speed;
    TLineResult result;
  };
  // An ordinary file exists and can be opened, but it is no terminal, so it must be refused like a
  // missing device.
  const std::string file = root_.File("not-a-device");
  root_.Write("not-a-device", "");
  const Case cases[] = {
      {"", 1200, TLineResult::Ok},
      {"", 2400, TLineResult::Ok},
      {"FORMAT=9E1\r\n", 1200, TLineResult::BadSetting},
      {"FORMAT=7Q1\r\n", 1200, TLineResult::BadSetting},
      {"FORMAT=7E3\r\n", 1200, TLineResult::BadSetting},
      {"CARRIER=SOMETIMES\r\n", 1200, TLineResult::BadSetting},
      {"", 1440, TLineResult::BadSetting},
      {"DEVICE=\r\n", 1200, TLineResult::NoDevice},
      {"DEVICE=" + root_.File("no-such-device") + "\r\n", 1200, TLineResult::NoDevice},
      {"DEVICE=" + file + "\r\n", 1200, TLineResult::NoDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + std::to_string(c.speed));
    // Each row has its own line, which must give the device up when it goes out of scope: the
    // first two rows open the same device one after the other, and the second would otherwise find
    // it held.
    TModemLine modem;
    EXPECT_EQ(modem.Open(Line(c.keys), c.speed), c.result);
    EXPECT_EQ(modem.IsOpen(), c.result == TLineResult::Ok);
  }
}

TEST_F(ModemLineTest, AnswersAreReadFromTheModemsOutput) {
  struct Case {
    const char* output;
    TModemAnswer answer;
  };
  // An answer counts only as a whole line: CONNECTED is not CONNECT, and an OK without its line
  // end is still silence. Lines that are no final answer, such as the echo or RING, are passed
  // over, and the case of the letters does not matter.
  const Case cases[] = {
      {"\r\nOK\r\n", TModemAnswer::Ok},
      {"ATZ\r\r\nOK\r\n", TModemAnswer::Ok},  // the command's echo
      {"\r\nRING\r\n\r\nCONNECT 2400\r\n", TModemAnswer::Connect},
      {"\r\nCONNECT\r\n", TModemAnswer::Connect},
      {"\r\nBUSY\r\n", TModemAnswer::Busy},
      {"\r\nNO ANSWER\r\n", TModemAnswer::NoAnswer},
      {"\r\nNO CARRIER\r\n", TModemAnswer::NoCarrier},
      {"\r\nNO DIALTONE\r\n", TModemAnswer::NoDialtone},
      {"\r\nNO DIAL TONE\r\n", TModemAnswer::NoDialtone},
      {"\r\nerror\r\n", TModemAnswer::Error},
      {"\r\nCONNECTED\r\n", TModemAnswer::Silence},
      {"\r\nOK", TModemAnswer::Silence},  // no line end yet
      {"", TModemAnswer::Silence},
  };
  TModemLine modem;
  ASSERT_EQ(modem.Open(Line(), 1200), TLineResult::Ok);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // Must come before the Send. It drops what the row before left unread, such as an OK still
    // lacking its line end, which could otherwise run into this row's output.
    modem.FlushInput();
    far_.Send(c.output);
    EXPECT_EQ(modem.AwaitAnswer(milliseconds(100)), c.answer);
  }
}

TEST_F(ModemLineTest, TheCallsFirstByteRightAfterConnectIsKept) {
  // The second output has no \n after the \r. A reader that always took one more byte as the rest
  // of the line end would swallow the call's first byte there.
  for (const char* output : {"\r\nCONNECT 1200\r\n\x05", "\r\nCONNECT 1200\r\x05"}) {
    FarEnd far;
    TModemLine modem;
    ASSERT_EQ(modem.Open(Line(far), 1200), TLineResult::Ok);
    far.Send(output);
    EXPECT_EQ(modem.AwaitAnswer(milliseconds(2000)), TModemAnswer::Connect);
    EXPECT_TRUE(modem.CarrierUp());
    char byte = 0;
    EXPECT_TRUE(modem.ReadByte(byte, milliseconds(2000)));
    EXPECT_EQ(byte, 0x05);
    // With no wait at all nothing may be left, so neither the \n of the answer nor a second copy
    // of the byte is still queued.
    EXPECT_FALSE(modem.ReadByte(byte, milliseconds(0)));
    far.HangUp();
  }
}

TEST_F(ModemLineTest, CommandsAndTheDialGoOutAsCommandLines) {
  TModemLine modem;
  ASSERT_EQ(modem.Open(Line(), 1200), TLineResult::Ok);
  // Command returns only after an answer or its time limit, so the modem's side runs beside it. It
  // answers after it has seen the whole command line, ended by \r.
  std::thread answer([&] {
    EXPECT_EQ(far_.Take("\r"), "AT&F\r");
    far_.Send("\r\nOK\r\n");
  });
  EXPECT_EQ(modem.Command("AT&F"), TModemAnswer::Ok);
  answer.join();
  // Dial returns without waiting for the modem's answer, so this same thread can read the dialled
  // line afterwards and ask for the answer separately.
  ASSERT_TRUE(modem.Dial("5550100"));
  EXPECT_EQ(far_.Take("\r"), "ATDT5550100\r");
  // A silent modem answers nothing within the wait.
  EXPECT_EQ(modem.AwaitAnswer(milliseconds(50)), TModemAnswer::Silence);
  far_.HangUp();
}

TEST_F(ModemLineTest, AFarEndThatHangsUpEndsTheCarrierAndTheTransfers) {
  TModemLine modem;
  ASSERT_EQ(modem.Open(Line(), 1200), TLineResult::Ok);
  far_.Send("\r\nCONNECT 1200\r\n");
  ASSERT_EQ(modem.AwaitAnswer(milliseconds(2000)), TModemAnswer::Connect);
  // Shows that bytes pass while the call is up, so the failures after the hang-up are owed to the
  // hang-up.
  ASSERT_TRUE(modem.WriteByte('A', milliseconds(1000)));
  EXPECT_EQ(far_.Take("A"), "A");
  far_.HangUp();
  EXPECT_FALSE(modem.CarrierUp());
  char byte = 0;
  EXPECT_FALSE(modem.ReadByte(byte, milliseconds(5000)));
  EXPECT_FALSE(modem.WriteByte('B', milliseconds(1000)));
  modem.Hangup();  // nothing to send to a line that has gone
  modem.Close();
  EXPECT_FALSE(modem.IsOpen());
}

TEST_F(ModemLineTest, AHangUpInACallSendsTheEscapeSequenceThenATH) {
  TModemLine modem;
  ASSERT_EQ(modem.Open(Line(), 1200), TLineResult::Ok);
  far_.Send("\r\nCONNECT 1200\r\n");
  ASSERT_EQ(modem.AwaitAnswer(milliseconds(2000)), TModemAnswer::Connect);
  std::string seen;
  // Hangup waits for an answer to the escape and again to ATH, so both are given here. `seen` is
  // written by this thread and read only after the join.
  std::thread modemSide([&] {
    seen = far_.Take("+++");
    far_.Send("\r\nOK\r\n");
    seen += far_.Take("\r");
    far_.Send("\r\nOK\r\n");
  });
  modem.Hangup();
  modemSide.join();
  EXPECT_EQ(seen, "+++ATH\r");
  EXPECT_FALSE(modem.CarrierUp());
}

TEST_F(ModemLineTest, AWriteThatCannotGoOutGivesUpAtItsLimit) {
  TModemLine modem;
  ASSERT_EQ(modem.Open(Line(), 1200), TLineResult::Ok);
  // The far end reads nothing: the line's buffers fill, then a write fails.
  int written = 0;
  while (written < 1000000 && modem.WriteByte('x', milliseconds(20))) ++written;
  // Above zero shows that the line took bytes at all; below the loop's ceiling shows that it ended
  // on a refused write and not by running out of rounds.
  EXPECT_GT(written, 0);
  EXPECT_LT(written, 1000000);
}

TEST_F(ModemLineTest, ALineIsHeldByOneOwnerTheOtherWaitingABoundedTime) {
  // The short LOCKWAIT is how long the second Open tries before it answers Held; the default would
  // make the test wait 25 seconds.
  const TModemLineSettings line = Line("LOCKWAIT=50\r\n");
  TModemLine first;
  ASSERT_EQ(first.Open(line, 1200), TLineResult::Ok);
  TModemLine second;
  EXPECT_EQ(second.Open(line, 1200), TLineResult::Held);
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  EXPECT_EQ(second.Open(line, 1200), TLineResult::Ok);
}

}  // namespace
}  // namespace quorlen
