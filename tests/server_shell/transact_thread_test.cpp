// Taking a report query: the request loop's claim decides who answers it, and
// a query whose hold file is gone before its thread reads it still gets an
// answer and a trace line.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/system_root.h"
#include "server/intake/report_query_request_file.h"
#include "server/intake/request.h"
#include "server/loop/transact_thread.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

class TransactThreadTest : public testing::TempRootTest {
 protected:
  std::shared_ptr<TRequest> Query() const {
    return std::make_shared<TRequest>(TRequest::kFileRequest, root_.File("Q/q.QVXMLREQ"), "", "", nullptr);
  }
};

TEST_F(TransactThreadTest, OnlyTheFirstTakerHoldsAQueryAndAQueryWhoseHoldVanishedIsAnsweredAndTraced) {
  const testing::TraceCapture traces;
  root_.Write("Q/q.QVXMLREQ", "GETCLIENTINFO\r\n");
  const std::shared_ptr<TRequest> first = Query();
  ASSERT_TRUE(TQVXMLReportRequestFile::Claim(*first));
  EXPECT_TRUE(first->IsHeld());
  EXPECT_FALSE(FileExists(root_.File("Q/q.QVXMLREQ")));
  ASSERT_TRUE(FileExists(root_.File("Q/q.QVXMLHLD")));

  // A second taker of the same file gets nothing and leaves the first one's hold file.
  const std::shared_ptr<TRequest> second = Query();
  EXPECT_FALSE(TQVXMLReportRequestFile::Claim(*second));
  EXPECT_FALSE(second->IsHeld());
  EXPECT_TRUE(FileExists(root_.File("Q/q.QVXMLHLD")));
  TTransact_Thread(second).Execute();
  EXPECT_FALSE(FileExists(root_.File("Q/q.QVXMLANS")));
  EXPECT_TRUE(FileExists(root_.File("Q/q.QVXMLHLD")));

  // The hold file gone before the thread read it: answered "F" all the same.
  ASSERT_EQ(std::remove(root_.File("Q/q.QVXMLHLD").c_str()), 0);
  TTransact_Thread(first).Execute();
  EXPECT_NE(root_.Read("Q/q.QVXMLANS").find("<SUCCESS>F</SUCCESS>"), std::string::npos);
  EXPECT_TRUE(traces.Contains("ERROR: TTransact_Thread- The query file " + root_.File("Q/") +
                              "q.QVXMLHLD was taken but is gone before it was read"));
}

}  // namespace
}  // namespace quorlen
