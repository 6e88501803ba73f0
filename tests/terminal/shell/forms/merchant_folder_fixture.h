#pragma once
// The terminal's forms on a root of their own: the Qt application, the key
// service, and the one merchant folder their requests are written to.
#include <string>

#include "tests/common/forms/qt_test_app.h"
#include "tests/common/submission/submission_fixture.h"

namespace quorlen::testing {

class MerchantFolderFormsTest : public SubmissionTest {
 protected:
  void SetUp() override {
    QtTestApp();
    SubmissionTest::SetUp();
    StartKeyService();
    folder_ = Folder("merchant");
    ASSERT_TRUE(ForceDirectories(folder_));
  }

  std::string folder_;
};

}  // namespace quorlen::testing
