// The package's unit stops the server the way the server's stop table knows
// (a signal of it, to the server alone), and waits longer than the longest
// single host call a request makes at the links' default settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "common/efsnet/efsnet_transport.h"
#include "linkservers/link/link_windows.h"
#include "platform/stop_signals.h"
#include "platform/system_root.h"
#include "server/loop/stop_ways.h"
#include "server/processors/gift/gift_web_https.h"
#include "tests/support/build_dir.h"

namespace quorlen {
namespace {

using std::chrono::seconds;

// The [Service] settings of the unit, by name (the last one given counts).
std::map<std::string, std::string> ServiceSettings(const std::string& path) {
  std::string text;
  EXPECT_TRUE(ReadWholeFile(path, text)) << path;
  std::map<std::string, std::string> settings;
  bool service = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] == '[') service = line == "[Service]";
    const std::size_t eq = line.find('=');
    if (service && eq != std::string::npos && line[0] != '#') settings[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return settings;
}

TEST(ServiceStopTest, TheUnitSignalsTheServerAloneAndOutlastsTheLongestHostCall) {
  auto settings = ServiceSettings(testing::SourceDir() + "/packaging/quorlen-server.service");
  // The link servers finish the call in hand for the server.
  EXPECT_EQ(settings["KillMode"], "mixed");
  // systemd's default is SIGTERM.
  const std::string signal = settings.count("KillSignal") ? settings["KillSignal"] : "SIGTERM";
  EXPECT_TRUE(std::any_of(std::begin(kStopWays), std::end(kStopWays), [&](const TStopWay& way) {
    return way.route == TStopRoute::Signal && signal == way.name;
  })) << signal;

  // The longest single call at the default settings: the first processor's
  // dial-up call (its line reached within the deadline, each of two numbers
  // dialled once), the IP link's, the gift card's over HTTPS, EFSNet's; then
  // the line dropped at the end.
  const TLinkWindows windows;
  const auto dialUp = windows.Deadline + 2 * (windows.Carrier + windows.Enq + windows.DialOverhead);
  const auto ip = windows.Deadline + windows.Frame;
  const TGiftWebSettings gift;
  const TEfsNetTransport efsnet;
  const auto longest = std::max({std::chrono::duration_cast<std::chrono::milliseconds>(dialUp),
                                 std::chrono::duration_cast<std::chrono::milliseconds>(ip),
                                 std::chrono::duration_cast<std::chrono::milliseconds>(gift.connectLimit + gift.readLimit),
                                 std::chrono::duration_cast<std::chrono::milliseconds>(efsnet.callLimit)});
  const std::string timeOut = settings["TimeoutStopSec"];
  ASSERT_FALSE(timeOut.empty());
  ASSERT_EQ(timeOut.back(), 's') << timeOut;
  const seconds stopTime(std::stoi(timeOut.substr(0, timeOut.size() - 1)));
  EXPECT_GT(stopTime, longest + windows.DropWait) << timeOut;
}

// The server stops on the signals its link servers finish their call on:
// the stop table's signal rows are the system's stop signals, each once.
TEST(ServiceStopTest, TheServersStopSignalsAreTheLinkServersStopSignals) {
  std::vector<int> rows;
  for (const TStopWay& way : kStopWays) {
    if (way.route == TStopRoute::Signal) rows.push_back(way.signal);
  }
  EXPECT_EQ(rows, std::vector<int>(std::begin(kStopSignals), std::end(kStopSignals)));
  for (const TStopWay& way : kStopWays) {
    if (way.signal == 0) continue;
    EXPECT_EQ(NotedAs(way).route, TStopRoute::Signal) << way.name;
    EXPECT_STREQ(NotedAs(way).name, StopSignalName(way.signal)) << way.name;
  }
}

}  // namespace
}  // namespace quorlen
