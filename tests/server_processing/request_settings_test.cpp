// The settings a request is processed under are read once by a pass of the
// request loop and shared by the requests of the passes within a look's time;
// a settings file changed on disk, or written by the server itself, is seen
// by the next request that may see it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file_cache.h"
#include "platform/settings_pass.h"
#include "platform/system_root.h"
#include "server/processing/monitor_trans_process.h"
#include "common/settings/request_settings.h"
#include "tests/server_processing/fake_com_objects.h"
#include "tests/server_processing/processing_fixture.h"

namespace quorlen {
namespace {

using testing::FakeFennickGeneral;
using testing::FakeKdrGeneral;
using testing::FakeRetail;
using testing::FakeStoreValue;
using testing::ProcessingTest;
using testing::RecordingConcord;

class RequestSettingsTest : public ProcessingTest {
 protected:
  // Another program's edit: the file replaced on disk, not through this
  // process's settings writer.
  static void EditOnDisk(const std::string& file, const std::string& from, const std::string& to) {
    const std::string path = MapPath(file);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    const auto at = content.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    content.replace(at, from.size(), to);
    const std::string temporary = path + ".new";
    {
      std::ofstream out(temporary, std::ios::trunc);
      out << content;
    }
    ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
  }

  // A sale processed as the request loop processes it: the link calls it caused.
  std::vector<std::string> Sale() {
    auto& calls = links_.log->calls;
    RecordingConcord store(links_.log);
    TRequest request(TRequest::kFileRequest, root_.File("TRAN/SALE01.req"), "", "", nullptr);
    TMonitorTransProcess process(request, false, &store, std::make_shared<FakeFennickGeneral>("FennickCom", calls),
                                 std::make_shared<FakeStoreValue>(), std::make_shared<FakeKdrGeneral>("KdrCom", calls),
                                 std::make_shared<FakeRetail>());
    TQVTran& tran = process.WorkingRecord();
    for (const TQVTranTextField& field : TQVTran::TextFields()) tran.*field.member = field.name;
    tran.TRANSACTIONTYPE = 0;
    calls.clear();
    process.ProcessTransaction();
    return calls;
  }
};

const std::vector<std::string> kFirstProcessorSale = {"PurchaseTransaction(record|false|ref)"};

TEST_F(RequestSettingsTest, ThePassSharesOneReadingUntilTheServerWritesASettingsFile) {
  SetProcessors("TWL", "FENNICK");
  const TSettingsPass pass;
  const TRequestSettings first = CurrentRequestSettings();
  const std::uint64_t reads = IniFileReads();
  const TRequestSettings second = CurrentRequestSettings();
  EXPECT_EQ(second.server, first.server);
  EXPECT_EQ(second.merchants, first.merchants);
  EXPECT_EQ(second.gift, first.gift);
  EXPECT_EQ(IniFileReads(), reads);
  EXPECT_EQ(second.merchants->CreditCardProcessor, 0);

  // A fail-over or a batch number written by the server itself counts at once.
  SetProcessors("CONCORD", "FENNICK");
  const TRequestSettings written = CurrentRequestSettings();
  EXPECT_NE(written.merchants, first.merchants);
  EXPECT_EQ(written.merchants->CreditCardProcessor, kEFSNetProcessor);
}

TEST_F(RequestSettingsTest, AFileChangedOnDiskIsSeenByTheNextPassAndOutsideAnyPass) {
  SetProcessors("TWL", "FENNICK");
  std::shared_ptr<const TVSKKDRini> before;
  {
    const TSettingsPass pass;
    before = CurrentRequestSettings().merchants;
    EXPECT_EQ(Sale(), kFirstProcessorSale);
  }
  {
    // Nothing changed: the next pass, within a look's time, shares the set.
    const TSettingsPass pass;
    EXPECT_EQ(CurrentRequestSettings().merchants, before);
  }
  EditOnDisk(TwlIniPath, "CREDITCARD=TWL", "CREDITCARD=CONCORD");
  {
    const TSettingsPass pass;
    const TRequestSettings next = CurrentRequestSettings();
    EXPECT_NE(next.merchants, before);
    EXPECT_EQ(next.merchants->CreditCardProcessor, kEFSNetProcessor);
    EXPECT_NE(Sale(), kFirstProcessorSale);
  }
  EditOnDisk(TwlIniPath, "CREDITCARD=CONCORD", "CREDITCARD=TWL");
  EXPECT_EQ(CurrentRequestSettings().merchants->CreditCardProcessor, 0);
  EXPECT_EQ(Sale(), kFirstProcessorSale);
  EditOnDisk(TMonitorSetup::FileName(), "DETAILLEVEL=1", "DETAILLEVEL=2");
  EXPECT_EQ(CurrentRequestSettings().server->DetailLevel, 2);
}

}  // namespace
}  // namespace quorlen
