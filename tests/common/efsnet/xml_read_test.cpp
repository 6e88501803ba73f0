// The reader of the EFSNet result files on its own.
#include "common/efsnet/xml_read.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/efsnet/efsnet_concord.h"
#include "tests/support/key_service_process.h"

namespace quorlen {
namespace {

// Exercises TXMLRead without a service: Load against a closed port or refused locations, and
// LoadXML on text held in memory. Record swaps the reader's Wait for one that notes the
// milliseconds, so retry pauses are checked without being slept. LoadFailed describes the latest
// operation and does not stay set after a failure.
constexpr const char* kRows =
    "<ROWS>\n  <ROW id=\"7\"><NAME>Caf\xC3\xA9</NAME><AMT>100</AMT></ROW>\n  "
    "<ROW><NAME>Two</NAME></ROW>\n</ROWS>";

class XmlReadTest : public ::testing::Test {
 protected:
  // The stored callback points back to this fixture, so the reader must not wait again once the
  // fixture is gone.
  void Record(TXMLRead& reader) {
    reader.Wait = [this](std::chrono::milliseconds wait) { waits_.push_back(wait.count()); };
  }
  std::vector<long long> waits_;
};

TEST_F(XmlReadTest, LoadWithoutTriesOrWithoutOwner) {
  const testing::ClosedPort closed;
  const std::string nobody = "https://localhost:" + std::to_string(closed.Port()) + "/r.xml";
  const struct Case {
    const char* what;
    bool owned;
    int tries;
    std::vector<long long> waits;
    int ownerCode;
  } cases[] = {
      {"no tries: the owner times out", true, 0, {500}, TConcord::kResponseTimedOut},
      {"negative tries", true, -3, {500}, TConcord::kResponseTimedOut},
      {"no owner: no code anywhere", false, 1, {500, 1000}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built even for the case that does not pass it on, so that its untouched ResponseCode can be
    // checked.
    TConcord owner;
    TXMLRead reader(c.owned ? &owner : nullptr);
    Record(reader);
    waits_.clear();
    // Upper case against the URL's lower case shows that the host comparison ignores case; a
    // refused host would leave no waits at all.
    reader.AllowedHost = "LOCALHOST";
    reader.MaxLoadAttempts = c.tries;
    EXPECT_FALSE(reader.Load(nobody));
    EXPECT_TRUE(reader.LoadFailed);
    // The opening 500 comes even with zero or negative tries; a single failed try adds 1000.
    EXPECT_EQ(waits_, c.waits);
    EXPECT_EQ(owner.ResponseCode, c.ownerCode);
    EXPECT_EQ(reader.GetChildCount(), 0);
  }
}

TEST_F(XmlReadTest, ARefusedLocationIsNotTried) {
  TConcord owner;
  TXMLRead reader(&owner);
  Record(reader);
  EXPECT_FALSE(reader.Load("https://localhost/r.xml")) << "no host allowed yet";
  EXPECT_FALSE(reader.Load("file:///etc/passwd"));
  EXPECT_EQ(reader.GetParseErrorReason(), "The result file location is not an https address");
  EXPECT_TRUE(reader.LoadFailed);
  EXPECT_TRUE(waits_.empty());
  // A refusal is not a timeout, so the owner gets no response code.
  EXPECT_EQ(owner.ResponseCode, 0);
}

TEST_F(XmlReadTest, RowsAndFieldsOfALoadedDocument) {
  TXMLRead reader(nullptr);
  ASSERT_TRUE(reader.LoadXML(kRows)) << reader.GetParseErrorReason();
  EXPECT_FALSE(reader.LoadFailed);
  // The whitespace between the rows is not counted as a child.
  EXPECT_EQ(reader.GetChildCount(), 2);
  // The name goes in as the UTF-8 bytes C3 A9 and comes back as the single byte E9. An absent
  // field, a row index of 2 or -1 and a malformed query all give empty text without setting
  // LoadFailed.
  const struct {
    int index;
    const char* query;
    const char* text;
  } cases[] = {
      {0, "NAME", "Caf\xE9"}, {0, "@id", "7"}, {0, "AMT", "100"}, {1, "NAME", "Two"},
      {1, "AMT", ""},         {2, "NAME", ""}, {-1, "NAME", ""},  {0, "[[bad", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reader.GetNodeText(c.index, c.query), c.text) << c.index << " " << c.query;
    EXPECT_FALSE(reader.LoadFailed);
  }
}

TEST_F(XmlReadTest, MalformedTextFailsWithAReasonAndReadsNothing) {
  TXMLRead reader(nullptr);
  EXPECT_FALSE(reader.LoadXML("<ROWS><ROW></ROWS>"));
  EXPECT_TRUE(reader.LoadFailed);
  EXPECT_NE(reader.GetParseErrorReason().find("at offset"), std::string::npos)
      << reader.GetParseErrorReason();
  EXPECT_EQ(reader.GetChildCount(), 0);
  EXPECT_EQ(reader.GetNodeText(0, "ROW"), "");
  // Code that needs the outcome of a load must therefore read LoadFailed before it selects
  // anything.
  EXPECT_FALSE(reader.LoadFailed) << "a selection clears the failure";

  ASSERT_TRUE(reader.LoadXML(kRows));
  EXPECT_EQ(reader.GetParseErrorReason(), "") << "a new load starts afresh";
  reader.Reset();
  EXPECT_EQ(reader.GetChildCount(), 0);
}

}  // namespace
}  // namespace quorlen
