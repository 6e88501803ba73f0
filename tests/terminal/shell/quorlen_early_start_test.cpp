// The real terminal's start, watched from before its exec: a point of sale
// starts a sale with the card on its command line, which the kernel serves
// to every account (/proc/<pid>/cmdline). The terminal blanks it before any
// library's initialiser runs: a library preloaded into it, whose constructor
// runs after the loader's part and before main, sees the switches blanked
// already, and a reader polling from the exec sees the card no more once that
// constructor has run, however fast the machine. The program still answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/system/card_data_switches.h"
#include "platform/system_root.h"
#include "terminal/shell/command_line.h"
#include "tests/support/build_dir.h"
#include "tests/support/held_exec.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::THeldExec;

struct TStartCase {
  const char* what;
  std::vector<std::string> line;
  // What must never be read once the libraries start: the card data of the line.
  std::vector<std::string> cards;
};

const std::string kCard = "4111111111111111";
const std::string kTrack = "%B4111111111111111^DOE/JOHN^30121010000000000000?";
const std::string kLong(100000, '5');

const TStartCase kValidStarts[] = {
    {"a sale with the card, its expiry and its track",
     {"/TRANSACTIONTYPE:PURCHASE", "/AMOUNT:12.50", "/ACCOUNT:" + kCard, "/EXP:1230", "/SWIPE:" + kTrack, "/CLERK:Ann"},
     {kCard, "1230", "DOE/JOHN"}},
    {"a gift card, the switches in lower case", {"/transactiontype:giftredeem", "/account:6035710000000005"},
     {"6035710000000005"}},
    {"the card without a colon, as the last argument", {"/AMOUNT:5.00", "/ACCOUNT" + kCard}, {kCard}},
};

const TStartCase kHostileStarts[] = {
    {"an oversize card", {"/ACCOUNT:" + kLong}, {kLong.substr(0, 16)}},
    {"switches with no value, one the last argument", {"/ACCOUNT:", "/SWIPE:" + kTrack, "/EXP"}, {"DOE/JOHN"}},
    {"empty arguments (NULs in a row) around the card", {"", "/ACCOUNT:" + kCard, "", ""}, {kCard}},
    {"a card cut short, and two switches in one argument", {"/ACCOUNT:4111", "/AMOUNT/EXP:1230"}, {"4111", "1230"}},
    {"the card in the result file's path is a path, not a card", {"/RESULTFILE:/pos/ACCOUNT:1/r.txt", "/EXP:0630"},
     {"0630"}},
};

std::string Program() { return testing::BuildDir() + "/terminal/Quorlen"; }

// The command line as the kernel serves it once the blanking has run: the
// table's rule, applied here to a copy of the same arguments.
std::string BlankedArea(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  (void)BlankCardDataSwitches("Quorlen", static_cast<int>(argv.size()), pointers.data(), SwitchValueAt);
  std::string area;
  for (const std::string& argument : argv) area.append(argument.data(), argument.size()).push_back('\0');
  return area;
}

class QuorlenEarlyStartTest : public testing::TempRootTest {
 protected:
  void Start(const TStartCase& start) {
    SCOPED_TRACE(start.what);
    std::vector<std::string> argv = {Program(), "--help"};
    argv.insert(argv.end(), start.line.begin(), start.line.end());
    const std::string seen = root_.File("seen-by-a-library");
    std::filesystem::remove(seen);
    THeldExec terminal(argv, "Quorlen", seen);
    ASSERT_GT(terminal.Pid(), 0);
    const std::string cmdline = "/proc/" + std::to_string(terminal.Pid()) + "/cmdline";
    terminal.Release();

    // Read from the exec on, until the program is held in the library's
    // constructor and was read at least once after that constructor ran.
    int readsAfter = 0;
    int cardReadsBefore = 0;
    const auto until = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      struct stat st {};
      const bool librariesStarted = ::stat(seen.c_str(), &st) == 0;
      testing::TProcessState state;
      const bool held = testing::ReadProcessState(terminal.Pid(), state) && state.state == 'T';
      std::string line;
      (void)ReadWholeFile(cmdline, line);
      for (const std::string& card : start.cards) {
        const bool shown = line.find(card) != std::string::npos;
        if (librariesStarted) {
          EXPECT_FALSE(shown) << card << " read after the libraries started";
        } else if (shown) {
          ++cardReadsBefore;
        }
      }
      readsAfter += librariesStarted ? 1 : 0;
      if (librariesStarted && held && readsAfter > 1) break;
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the terminal was not held in the library's constructor";
    }
    std::string view;
    ASSERT_TRUE(ReadWholeFile(seen, view));
    EXPECT_EQ(view, BlankedArea(argv));
    for (const std::string& card : start.cards) EXPECT_EQ(view.find(card), std::string::npos) << card;
    EXPECT_EQ(terminal.ContinueToEnd(60s), 0);
    std::printf("%s: the card read %d times in the loader's part\n", start.what, cardReadsBefore);
  }
};

TEST_F(QuorlenEarlyStartTest, ValidCardSwitchesAreBlankedBeforeAnyLibraryStarts) {
  for (const TStartCase& start : kValidStarts) Start(start);
}

TEST_F(QuorlenEarlyStartTest, HostileCardSwitchesAreBlankedBeforeAnyLibraryStarts) {
  for (const TStartCase& start : kHostileStarts) Start(start);
}

}  // namespace
}  // namespace quorlen
