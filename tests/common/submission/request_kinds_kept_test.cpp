// Every kind of request the terminal writes encrypted is a kind the key
// change re-encrypts while it waits in a transaction folder: a kind added to
// the terminal's table without its place in the key change's fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/store/key_bound_files.h"
#include "common/submission/request_kinds.h"
#include "common/system/system_helpers.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class RequestKindsKeptTest : public testing::TempRootTest {};

TEST_F(RequestKindsKeptTest, EveryEncryptedKindWaitingInAFolderIsReEncryptedByAKeyChange) {
  const std::string folder = root_.File("Trans");
  ASSERT_TRUE(ForceDirectories(folder));
  int encrypted = 0;
  for (int wait = 0; const TRequestKind* kind = RequestKindOfWait(wait); ++wait) {
    if (!kind->encrypted) continue;
    ++encrypted;
    const std::string name = std::string("SALE") + std::to_string(wait) + "." + kind->request;
    root_.Write("Trans/" + name, "written encrypted\r\n");
    const std::vector<TKeyBoundFile> found = KeyBoundFiles({folder});
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const TKeyBoundFile& file) {
      return file.path == JoinPath(folder, name) &&
             std::string(file.kind->name) == "request waiting in a transaction folder";
    })) << name;
  }
  EXPECT_GT(encrypted, 0);
}

}  // namespace
}  // namespace quorlen
