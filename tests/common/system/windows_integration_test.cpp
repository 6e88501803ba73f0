/*
 * Checks the helpers that stand in for Windows services: printing, version names, error texts, the
 * modem list and automatic start. Print jobs go either raw to a printer backend, which here stores
 * them as files, or as documents through an installable document printer. Printer choice, backend
 * and document printer are shared settings, so the tests put them back. The autostart tests seed
 * the Run key through one registry class, call the function, and read the key back through
 * another, lower one.
 */
#include "common/system/windows_integration.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "common/system/ou_reg.h"
#include "common/base/qv_exception.h"
#include "common/system/system_helpers.h"
#include "platform/error_info.h"
#include "platform/printer.h"
#include "platform/registry_store.h"
#include "platform/system_root.h"
#include "platform/xdg_autostart.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// Folder printers "Laser" (the default) and "Receipt".
class PrintingTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(root_.File("printers/Laser")));
    ASSERT_TRUE(ForceDirectories(root_.File("printers/Receipt")));
    // The previous backend is kept for TearDown, and index -1 clears any printer choice left by an
    // earlier test.
    previous_ = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers"), "Laser"));
    SetPrinterIndex(-1);
  }
  void TearDown() override {
    SetPrinterBackend(previous_);
    SetPrinterIndex(-1);
    TempRootTest::TearDown();
  }
  // Job files have four-digit numbers, and the fixed "000" fits n from 1 to 9; a tenth job would
  // need a different prefix.
  std::string Job(const std::string& printer, int n = 1) {
    return root_.Read("printers/" + printer + "/000" + std::to_string(n) + ".prn");
  }
  testing::PromptScript prompt_;
  std::shared_ptr<TPrinterBackend> previous_;
};

TEST_F(PrintingTest, PrintStringListSendsTheReceiptLayoutRaw) {
  TReceiptPrintOptions options;
  options.numberFeedLines = 2;
  // The name is matched without regard to case, so "receipt" finds "Receipt". The job is two lines
  // ending in "\n\r", two feed lines, then "\f".
  PrintStringList({"A", "B"}, "receipt", options);
  EXPECT_EQ(Job("Receipt"), std::string("A\n\rB\n\r\n\n\f"));

  struct Case {
    bool cr;
    bool ff;
    int feeds;
    std::string bytes;
  };
  // Turning off the line option drops the "\r" but keeps the "\n", and a negative number of feed
  // lines adds none.
  const Case cases[] = {
      {false, false, 0, "A\nB\n"},
      {false, true, 1, "A\nB\n\n\f"},
      {true, false, -3, "A\n\rB\n\r"},
  };
  // Job 1 was printed above, so the cases start at file 0002.
  int n = 2;
  for (const Case& c : cases) {
    options.lineFeedAfterLine = c.cr;
    options.pageFeedAtEnd = c.ff;
    options.numberFeedLines = c.feeds;
    PrintStringList({"A", "B"}, "Receipt", options);
    EXPECT_EQ(Job("Receipt", n++), c.bytes);
  }
  EXPECT_TRUE(prompt_->Shown().empty());
}

TEST_F(PrintingTest, PrinterChoiceFallsBackToTheDefaultAndIsPutBack) {
  // An empty name prints on the chosen printer, while an unknown one goes to the default, "Laser".
  // The choice made here must survive both calls.
  SetPrinterIndex(PrinterIndexOf("Receipt"));
  PrintStringList({"current"}, "");
  PrintStringList({"unknown"}, "No Such Printer");
  EXPECT_EQ(Job("Receipt"), "current\n\r\f");
  EXPECT_EQ(Job("Laser"), "unknown\n\r\f");
  EXPECT_EQ(PrinterIndex(), PrinterIndexOf("Receipt"));
}

TEST_F(PrintingTest, RawPrintShowsTheFailingStepAndItsReason) {
  EXPECT_FALSE(RawPrint("Nowhere", "x"));
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  EXPECT_EQ(prompt_->Shown()[0].text,
            "OpenPrinter ERROR \n\n The printer name is invalid.  The printer \"Nowhere\" is not installed.");
  EXPECT_EQ(prompt_->Shown()[0].caption, "Print");
  EXPECT_EQ(prompt_->Shown()[0].icon, TPromptIcon::Warning);

  // Keeps the folder printers, so the name is found, and fails just when the job is submitted.
  // This brings out the message of the later step along with the backend's own reason.
  class Refusing : public TFolderPrinterBackend {
   public:
    using TFolderPrinterBackend::TFolderPrinterBackend;
    bool Submit(const std::string&, const std::string&, const std::string&, std::string& error) override {
      error = "queue stopped";
      return false;
    }
  };
  SetPrinterBackend(std::make_shared<Refusing>(root_.File("printers")));
  prompt_->ClearShown();
  EXPECT_FALSE(RawPrint("Laser", "x"));
  EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"EndDocPrinterPrinter ERROR\n\n queue stopped"});
}

TEST_F(PrintingTest, DocumentPrintingGoesThroughTheInstalledDocumentPrinter) {
  // Stores the arguments it is given, so the test can see what a document job would have received.
  struct Recorder : TTextDocumentPrinter {
    void Print(const std::vector<std::string>& l, const std::string& p, const std::string& f, int s,
               const std::string& t) override {
      lines = l;
      printer = p;
      font = f;
      size = s;
      title = t;
    }
    std::vector<std::string> lines;
    std::string printer, font, title;
    int size = 0;
  };
  TReceiptPrintOptions options;
  options.windowsPrinting = true;
  // Document printing without an installed document printer is an error, not a silent return to
  // raw printing. The index is still -1 afterwards, so the exception leaves no changed printer
  // choice behind.
  EXPECT_THROW(PrintStringList({"A"}, "Receipt", options), EQuorlenError);
  EXPECT_EQ(PrinterIndex(), -1);

  auto recorder = std::make_shared<Recorder>();
  // The test holds its own shared pointer, so the recorded values can still be read after the
  // printer is removed below.
  SetTextDocumentPrinter(recorder);
  PrintStringList({"A", "B"}, "RECEIPT", options);
  SetTextDocumentPrinter(nullptr);
  EXPECT_EQ(recorder->lines, (std::vector<std::string>{"A", "B"}));
  // The printer gets the installed spelling, not the caller's "RECEIPT".
  EXPECT_EQ(recorder->printer, "Receipt");
  EXPECT_EQ(recorder->font, "Courier New");
  EXPECT_EQ(recorder->size, 10);
  EXPECT_EQ(recorder->title, "Quorlen");
  // No job file may appear, since a document must not be sent raw as well.
  EXPECT_FALSE(FileExists(root_.File("printers/Receipt/0001.prn")));
}

TEST(WindowsVersionNameTest, NamesByTheVersionTableAndUnknownHere) {
  EXPECT_EQ(WindowsVersionName(), "Unknown");
  struct Case {
    TWindowsPlatform platform;
    int major;
    int minor;
    const char* name;
  };
  // The platform is decided before the numbers: 5.1 is "Windows XP" under WindowsNT but "Unknown"
  // under None. Pairs outside the table, such as 5.2, give "Unknown" and not the nearest name.
  const Case cases[] = {
      {TWindowsPlatform::Win32s, 3, 1, "Win32s"},
      {TWindowsPlatform::Windows9x, 4, 0, "Windows 95"},
      {TWindowsPlatform::Windows9x, 4, 10, "Windows 98"},
      {TWindowsPlatform::Windows9x, 4, 90, "Windows 98"},
      {TWindowsPlatform::WindowsNT, 4, 0, "Windows NT"},
      {TWindowsPlatform::WindowsNT, 5, 0, "Windows 2000"},
      {TWindowsPlatform::WindowsNT, 5, 1, "Windows XP"},
      {TWindowsPlatform::WindowsNT, 5, 2, "Unknown"},
      {TWindowsPlatform::WindowsNT, 6, 0, "Unknown"},
      {TWindowsPlatform::None, 5, 1, "Unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsVersionName(c.platform, c.major, c.minor), c.name) << c.major << "." << c.minor;
}

TEST(SystemErrorTextTest, LastErrorTextAndOleErrorTextReadTheCallingThreadsError) {
  // Set directly before the call, as any library call in between could change errno.
  errno = ENOENT;
  EXPECT_EQ(LastErrorText(), "No such file or directory");
  errno = 0;
  EXPECT_EQ(LastErrorText(), "");

  EXPECT_EQ(OleErrorText(), "No extended error description available");
  SetThreadErrorInfo("Modem did not answer");
  std::string other;
  // The text belongs to the thread that set it: another thread gets the standard answer, and its
  // reading does not use up this thread's text, which the next line still finds.
  std::thread([&] { other = OleErrorText(); }).join();
  EXPECT_EQ(other, "No extended error description available");
  EXPECT_EQ(OleErrorText(), "Modem did not answer");
  EXPECT_EQ(OleErrorText(), "No extended error description available");  // read once
  // The length is given because a plain literal would end at the null character and never reach
  // the check for it.
  SetThreadErrorInfo(std::string("a\0b", 3));
  EXPECT_EQ(OleErrorText(), "ERROR: GetOLEErrorDescription- Null characters found in OLE Error Description");

  // Starts out filled to show that success clears the message.
  std::string message = "x";
  EXPECT_TRUE(SoapXmlInstalled(message));
  EXPECT_EQ(message, "");
}

using TapiDeviceListTest = testing::TempRootTest;

TEST_F(TapiDeviceListTest, TapiDeviceListNamesTheConfiguredModemLines) {
  // The stale item shows that the list is emptied even when no modem file exists. Afterwards the
  // section names are listed in file order, without their device paths.
  std::vector<std::string> list{"stale"};
  TapiDeviceList(list);
  EXPECT_TRUE(list.empty());
  root_.Write("etc/modems.ini", "[USR Modem]\r\nDEVICE=/dev/ttyS0\r\n[Line 2]\r\nDEVICE=/dev/ttyUSB0\r\n");
  TapiDeviceList(list);
  EXPECT_EQ(list, (std::vector<std::string>{"USR Modem", "Line 2"}));
}

class AutoStartTest : public testing::TempRootTest {
 protected:
  void SeedRun(const std::vector<std::pair<std::string, std::string>>& values) {
    TOUReg reg;
    reg.SetKey(kRunKeyPath);
    ASSERT_TRUE(reg.OpenKey(true));
    for (const auto& [name, data] : values) reg.WriteString(name, data);
  }
  // A key that cannot be opened gives an empty list, the same result as a key without values.
  std::vector<std::pair<std::string, std::string>> RunValues() {
    int error = 0;
    auto key = TRegistryKey::Open(TRegistryRoot::LocalMachine, kRunKeyPath, reg_access::Read, error);
    std::vector<std::pair<std::string, std::string>> values;
    if (key) key->EnumValues(values);
    return values;
  }
};

TEST_F(AutoStartTest, RegisterAutoStartMovesTheServersEntryToOrvMonitor) {
  const std::string server = ProgramPath("QorlnSrv.exe");
  SeedRun({{"Quorlen Server", server}, {"Other", "/usr/bin/other"}});
  RegisterAutoStart();
  using Values = std::vector<std::pair<std::string, std::string>>;
  // The server's entry is recognised by its program path and gets the new name, while "Other" is
  // left alone. The autostart files on disk have to follow the same renaming.
  EXPECT_EQ(RunValues(), (Values{{"Other", "/usr/bin/other"}, {"ORVMonitor", server}}));
  EXPECT_TRUE(FileExists(AutostartEntryPath("ORVMonitor")));
  EXPECT_FALSE(FileExists(AutostartEntryPath("Quorlen Server")));
}

TEST_F(AutoStartTest, RegisterAutoStartWritesNothingWithoutAnEntryForTheServer) {
  // Looking for the entry must not create the key as a side effect.
  RegisterAutoStart();  // no Run key at all
  EXPECT_FALSE(TRegistryKey::KeyExists(TRegistryRoot::LocalMachine, kRunKeyPath));
  SeedRun({{"Other", "/usr/bin/other"}});
  RegisterAutoStart();
  using Values = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(RunValues(), (Values{{"Other", "/usr/bin/other"}}));
  EXPECT_FALSE(FileExists(AutostartEntryPath("ORVMonitor")));
}

}  // namespace
}  // namespace quorlen
