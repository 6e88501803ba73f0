// The long switches of the programs without Qt, and the sorting of every
// program's command line.
#include "common/system/long_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/program_start.h"

namespace quorlen {
namespace {

// One switch of each sort: a value name makes the switch need a value and is quoted in the error
// and the help, while a null one means it takes none.
const std::vector<TLongOption> kTable = {
    {"--port", "N", "the port"},
    {"--force", nullptr, "write anyway"},
};

struct TWalk {
  bool ok = false;
  std::string error;
  std::vector<std::string> taken;  // "name=value"
  std::vector<std::string> others;
};

// Runs the walk with takers that accept everything and write down what they get, so a refusal can
// only come from the walk itself.
TWalk Walk(const std::vector<std::string>& arguments, bool takesOthers) {
  TWalk walk;
  const auto take = [&](const TLongOption& option, const std::string& value, std::string&) {
    // A switch without a value is handed an empty string and so is noted as "--force=", the same
    // form an empty "--port=" gives.
    walk.taken.push_back(std::string(option.name) + "=" + value);
    return true;
  };
  const auto other = [&](const std::string& argument, std::string&) {
    walk.others.push_back(argument);
    return true;
  };
  // An empty function stands for a program that takes no other arguments; the walk then refuses
  // them instead of calling it.
  walk.ok = WalkLongOptions(kTable, arguments, take, takesOthers ? TTakeOther(other) : TTakeOther(), walk.error);
  return walk;
}

// Only the first equals sign splits, so "--port=a=b" gives the value "a=b". A switch that needs a
// value takes the next argument whatever it looks like, even "--force".
TEST(LongOptionsTest, ValueAfterTheSwitchOrAfterAnEqualsSign) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> taken;
  };
  for (const Case& c : std::vector<Case>{
           {{}, {}},
           {{"--port", "2626"}, {"--port=2626"}},
           {{"--port=2626"}, {"--port=2626"}},
           {{"--port="}, {"--port="}},  // an empty value is the switch's to refuse
           {{"--port=a=b"}, {"--port=a=b"}},
           {{"--port", "--force"}, {"--port=--force"}},
           {{"--force", "--port", "1"}, {"--force=", "--port=1"}},
       }) {
    const TWalk walk = Walk(c.arguments, false);
    EXPECT_TRUE(walk.ok) << walk.error;
    EXPECT_EQ(walk.taken, c.taken);
  }
}

// Names must match in full, so "--por" is no short form of "--port", and the message leaves out
// anything after the equals sign. The last case has a zero byte inside its 8 characters: compared
// as a C string it would pass for "--port".
TEST(LongOptionsTest, WrongSwitchesAreRefusedByName) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {{"--bogus"}, "unknown switch --bogus"},
           {{"--bogus=1"}, "unknown switch --bogus"},
           {{"--por"}, "unknown switch --por"},
           {{"--port"}, "--port needs N"},
           {{"--force=yes"}, "--force takes no value"},
           {{"-x"}, "unknown switch -x"},
           {{"word"}, "unexpected argument word"},
           {{std::string("--port\0x", 8)}, "unknown switch " + std::string("--port\0x", 8)},
       }) {
    const TWalk walk = Walk(c.arguments, false);
    EXPECT_FALSE(walk.ok);
    EXPECT_EQ(walk.error, c.error);
  }
}

TEST(LongOptionsTest, OtherArgumentsGoToTheirTaker) {
  // With a taker, "-session" is passed on, though a single-dash argument is refused without one.
  // The others keep their order around the switch.
  const TWalk walk = Walk({"/T", "--port=1", "-session", "id"}, true);
  EXPECT_TRUE(walk.ok) << walk.error;
  EXPECT_EQ(walk.taken, std::vector<std::string>{"--port=1"});
  EXPECT_EQ(walk.others, (std::vector<std::string>{"/T", "-session", "id"}));
}

TEST(LongOptionsTest, HelpLinesHoldEverySwitchAndItsValue) {
  const std::string help = LongOptionsHelp(kTable);
  EXPECT_NE(help.find("  --port N"), std::string::npos) << help;
  EXPECT_NE(help.find("  --force"), std::string::npos) << help;
  EXPECT_NE(help.find("the port"), std::string::npos) << help;
}

// However wide a switch, every line of help starts in one column.
TEST(LongOptionsTest, HelpKeepsOneColumnBesideWideSwitches) {
  // At 131 characters this cannot fit the 100 allowed to a line, so every switch's help has to
  // wrap.
  const std::string words = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
                            "fifteen sixteen seventeen eighteen nineteen twenty";
  const std::vector<TLongOption> table = {
      {"--port", "N", words},
      {"--merchant-folder", "FOLDER", words},
      {"--a-switch-wider-than-any-column-could-be", "VALUE", words},
  };
  const std::string help = LongOptionsHelp(table);
  // Stays unset until the first line that holds help text; every later one is measured against
  // that column.
  std::size_t column = std::string::npos;
  std::size_t lines = 0;
  for (std::size_t at = 0; at < help.size();) {
    const std::size_t end = help.find('\n', at);
    const std::string line = help.substr(at, end - at);
    at = end + 1;
    ++lines;
    EXPECT_LE(line.size(), 100u) << line;
    // A switch's line: its help after the gap, or the switch alone; any
    // other line is help only.
    std::size_t text = line.find_first_not_of(' ');
    if (line.rfind("  --", 0) == 0) {
      // The search starts behind the two leading blanks. The single blank between a switch and its
      // value name is not a gap, so "--port N" stays whole.
      const std::size_t gap = line.find("  ", 2);
      // A switch too wide for the column stands alone, with its help starting on the next line, so
      // there is no column to compare.
      if (gap == std::string::npos) continue;
      text = line.find_first_not_of(' ', gap);
    }
    if (column == std::string::npos) column = text;
    EXPECT_EQ(text, column) << help;
  }
  // Each of the three texts needs at least two lines and the widest switch one for itself, which
  // makes seven.
  EXPECT_GT(lines, 6u);
}

// One walk sorts a command line: the program's own switches (with their
// values), the common two, unknown switches and arguments passed over.
TEST(ProgramArgumentsTest, EachArgumentIsSortedOnce) {
  // Tells how many arguments a switch uses up, 0 meaning it is not the program's own. "/DECRYPT"
  // takes 2, so the "-file" after it is not reported as unknown; as the last argument it takes 1,
  // which keeps the walk within the list.
  const TOwnSwitch own = [](const std::vector<std::string>& arguments, std::size_t at) -> std::size_t {
    if (arguments[at] == "/DECRYPT") return at + 1 < arguments.size() ? 2 : 1;
    return arguments[at] == "/T" ? 1 : 0;
  };
  struct Case {
    std::vector<std::string> arguments;
    bool help, version;
    // Only the first unknown switch is kept: "--bogus" and "-x" together give "--bogus". Asking
    // for help does not end the walk, so one after "--help" is still found.
    std::string unknown;
    // Arguments that are neither dashed nor the program's own, the empty one included.
    // "/SHUTDOWNX" lands here too, not among the unknown switches.
    std::vector<std::string> passedOver;
  };
  for (const Case& c : std::vector<Case>{
           {{}, false, false, "", {}},
           {{"/T"}, false, false, "", {}},
           {{"/DECRYPT", "-file"}, false, false, "", {}},
           {{"/DECRYPT"}, false, false, "", {}},
           {{"-h"}, true, false, "", {}},
           {{"--help", "--bogus"}, true, false, "--bogus", {}},
           {{"--version"}, false, true, "", {}},
           {{"--bogus", "-x"}, false, false, "--bogus", {}},
           {{"/SHUTDOWNX", "word", ""}, false, false, "", {"/SHUTDOWNX", "word", ""}},
       }) {
    const TProgramArguments line = SortCommandLine(c.arguments, own);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.version, c.version);
    EXPECT_EQ(line.unknown, c.unknown);
    EXPECT_EQ(line.passedOver, c.passedOver);
  }
}

}  // namespace
}  // namespace quorlen
