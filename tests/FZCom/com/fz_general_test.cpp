// FennickCom's IGeneral in the test process and its error vocabulary.
#include <gtest/gtest.h>

#include <filesystem>

#include "FZCom/com/fz_errors.h"
#include "FZCom/com/fz_general.h"
#include "FZCom/storage/record_files.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// Follows each code through both steps, from engine code to HRESULT and from HRESULT to text. Most
// rows keep the code's last digits, as -1009 gives 0x80040009, but the five-digit codes do not:
// -10012 gives 0x80041010 and -10010 gives 0x80041011. The results must therefore be looked up,
// not computed.
TEST(FZErrorsTest, CodesMapToTheirResultsAndTexts) {
  struct Case {
    std::int32_t code;
    std::uint32_t result;
    const char* text;
  };
  const Case cases[] = {
      {-1009, 0x80040009, "Error in response message from host"},
      {-1010, 0x80040010, "Error in resetting modem settings"},
      {-10012, 0x80041010, "Error in AdjustmentSpecific group"},
      {-10010, 0x80041011, "Error in MultipleAccount group"},
      {-10011, 0x80041012, "Error in MultipleAccountwithValue group"},
      {-1015, 0x80040015, ""},
      {-1045, 0x80040045, ""},
      {-2006, 0x80040206, "Error in Hold Group"},
      {-3001, 0x80040301, "FZCOM V1.0(Build 8)"},
      {-1030, 0x80040030, "Server Not Running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const HRESULT result = FZMapResultToHResult(c.code);
    EXPECT_EQ(result, MakeHResult(c.result));
    EXPECT_EQ(LoadComString(ErrorStringId(result, FennickComErrors()), FennickComErrors()), c.text);
  }
  EXPECT_EQ(FZMapResultToHResult(0), S_OK);
  // Outside the table: a failure, never S_FALSE.
  for (const std::int32_t code : {-3004, -1046, -10015, -5000, 1, 7}) {
    // 1 is the numeric value of S_FALSE, which counts as success if passed through. -1046 lies
    // just past the mapped -1045.
    EXPECT_EQ(FZMapResultToHResult(code), MakeHResult(0x80040028)) << code;
  }
}

// Runs General directly on an engine object in this process, so a test can compare what a call
// returns with the engine's own state. api_ must stay declared before general_, which is
// constructed from it and destroyed first.
class FZGeneralTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ForceDirectories(root_.File("FZ"));
    testing::FixClock(2026, 12, 13);
  }
  CFZApi api_;
  CGeneral general_{api_};
};

TEST_F(FZGeneralTest, ControlsFollowTheEngine) {
  std::string version;
  EXPECT_EQ(general_.GetVersionInfo(version), S_OK);
  EXPECT_EQ(version, "FZCOM V1.0(Build 8)");

  // The same result as -1030 in the table above, "Server Not Running"; the version and the
  // configuration calls succeed without the engine.
  EXPECT_EQ(general_.CreateTransHistory(), MakeHResult(0x80040030));
  EXPECT_EQ(general_.ConfigureFZCom(), S_OK);

  ASSERT_EQ(general_.StartServer(), S_OK);
  ASSERT_EQ(general_.StartServer(), S_OK);
  EXPECT_TRUE(api_.IsRunning());
  // No record file yet: nothing to roll.
  EXPECT_EQ(general_.CreateTransHistory(), S_OK);
  // This first roll takes the history name for the fixed time, which sets up the collision tested
  // below.
  root_.Write("FZ/SV_LOY_TRAN.dat", "line\n");
  EXPECT_EQ(general_.CreateTransHistory(), S_OK);
  EXPECT_FALSE(std::filesystem::exists(root_.File("FZ/SV_LOY_TRAN.dat")));
  // A file that cannot be rolled (its history name taken within the same
  // second of the fixed clock) fails the call and stays.
  root_.Write("FZ/SV_LOY_TRAN.dat", "line\n");
  // The engine is running here, so the failure has a result other than the 0x80040030 of a stopped
  // one.
  EXPECT_EQ(general_.CreateTransHistory(), MakeHResult(0x80040011));
  EXPECT_TRUE(std::filesystem::exists(root_.File("FZ/SV_LOY_TRAN.dat")));
  EXPECT_EQ(general_.DropLine(), S_OK);
  EXPECT_EQ(general_.StopServer(), S_OK);
  EXPECT_FALSE(api_.IsRunning());
}

}  // namespace
}  // namespace quorlen
