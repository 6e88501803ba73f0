/*
 * Checks how a program's arguments choose between registering, unregistering and serving, with
 * serving as the answer whenever no switch counts.
 */
#include "linkservers/support/server_command_line.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

TEST(ServerCommandLine, SwitchCountsOnlyWhenNothingFollowsIt) {
  struct Case {
    std::vector<std::string> arguments;
    TServerStart start;
  };
  // The slash or dash is required, but text before it is ignored. With two switches the first is
  // followed by something, so the last one decides.
  const Case cases[] = {
      {{"/RegServer"}, TServerStart::Register},
      {{"-regserver"}, TServerStart::Register},
      {{"/REGSERVER"}, TServerStart::Register},
      {{"/RegServer", "x"}, TServerStart::Serve},
      {{"/RegServer x"}, TServerStart::Serve},
      {{"/RegServer", "/UnregServer"}, TServerStart::Unregister},
      {{"-UnregServer"}, TServerStart::Unregister},
      {{"/unregserver"}, TServerStart::Unregister},
      {{"x/RegServer"}, TServerStart::Register},
      {{"-Embedding"}, TServerStart::Serve},
      {{"RegServer"}, TServerStart::Serve},
      {{"/"}, TServerStart::Serve},
      {{}, TServerStart::Serve},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets keep the argument boundaries visible: [/RegServer][x] and [/RegServer x] are
    // different cases.
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    EXPECT_EQ(ScanServerCommandLine(c.arguments), c.start) << shown;
  }
}

}  // namespace
}  // namespace quorlen
