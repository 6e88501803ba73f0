#include "platform/event_log.h"

#include <gtest/gtest.h>

#include "tests/support/audit_capture.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

TEST_F(TempRootTest, FileSinkKeepsEveryEntryWholeAndInOrder) {
  testing::AuditCapture audit;
  testing::FixClock(2026, 3, 4, 5, 6, 7);
  auto source = RegisterEventSource("Quorlen Server");
  ASSERT_TRUE(source);
  ASSERT_TRUE(source->Report(TEventType::Warning, 0, 9, {"N/A", "clerk", "Return", "a\tb\nc\\d", ""}));
  ASSERT_TRUE(source->Report(TEventType::Information, 0, 1, {"Manager", "clerk", "Success"}));

  const auto entries = audit.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].time, "2026-03-04 05:06:07");
  EXPECT_EQ(entries[0].source, "Quorlen Server");
  EXPECT_EQ(entries[0].type, TEventType::Warning);
  EXPECT_EQ(entries[0].eventId, 9u);
  EXPECT_EQ(entries[0].strings, (std::vector<std::string>{"N/A", "clerk", "Return", "a\tb\nc\\d", ""}));
  EXPECT_EQ(entries[1].type, TEventType::Information);
  EXPECT_EQ(entries[1].eventId, 1u);
}

}  // namespace
}  // namespace quorlen
