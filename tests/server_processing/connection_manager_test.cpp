// The connection manager starts and drops the selected processors' servers,
// picks the EFSNet store of a request and lists the folders to poll.
#include "server/processing/connection_manager.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/com/com_marshal.h"
#include "tests/server_intake/intake_fixture.h"
#include "tests/server_processing/fake_com_objects.h"
#include "tests/server_processing/processing_fixture.h"

namespace quorlen {
namespace {

using testing::FakeFennickGeneral;
using testing::FakeKdrGeneral;
using testing::FakeRetail;
using testing::FakeStoreValue;
using testing::ProcessingTest;

class ConnectionManagerTest : public ProcessingTest {
 protected:
  // Objects that record their calls; the classes named in `failing` cannot be created.
  TComObjectCreators Creators(const std::vector<std::string>& failing = {}) {
    auto fails = [failing](const char* name) {
      return std::find(failing.begin(), failing.end(), name) != failing.end();
    };
    TComObjectCreators creators;
    creators.CreateRetail = [this, fails](std::shared_ptr<IRetail>& object) {
      calls_.push_back("create KdrCom.Retail");
      if (fails("KdrCom.Retail")) return local_server_error::ClassNotRegistered;
      object = std::make_shared<FakeRetail>();
      return S_OK;
    };
    creators.CreateKdrGeneral = [this, fails](std::shared_ptr<kdrcom::IGeneral>& object) {
      calls_.push_back("create KdrCom.General");
      if (fails("KdrCom.General")) return local_server_error::ServerExecFailure;
      object = std::make_shared<FakeKdrGeneral>("KdrCom", calls_);
      return S_OK;
    };
    creators.CreateStoreValue = [this, fails](std::shared_ptr<IStoreValue>& object) {
      calls_.push_back("create FennickCom.StoreValue");
      if (fails("FennickCom.StoreValue")) return local_server_error::ClassNotRegistered;
      object = std::make_shared<FakeStoreValue>();
      return S_OK;
    };
    creators.CreateFennickGeneral = [this, fails](std::shared_ptr<fennickcom::IGeneral>& object) {
      calls_.push_back("create FennickCom.General");
      if (fails("FennickCom.General")) return local_server_error::ClassNotRegistered;
      object = std::make_shared<FakeFennickGeneral>("FennickCom", calls_);
      return S_OK;
    };
    return creators;
  }

  static TRequest FileRequest(const std::string& path) {
    return TRequest(TRequest::kFileRequest, path, "", "", nullptr);
  }
  static TRequest IPRequest(const std::string& text) {
    return TRequest(TRequest::kIPRequest, "", "127.0.0.1", text,
                    std::make_shared<testing::RecordingConnection>());
  }

  std::vector<std::string> calls_;
};

const std::vector<std::string> kCreations = {"create KdrCom.Retail", "create KdrCom.General",
                                             "create FennickCom.StoreValue",
                                             "create FennickCom.General"};

TEST_F(ConnectionManagerTest, ServersOfTheSelectedProcessorsAreStartedAndTheirLinesDropped) {
  struct Case {
    const char* credit;
    const char* gift;
    std::vector<std::string> atStart;  // after the four creations, in their order
    std::vector<std::string> atEnd;
  } cases[] = {
      {"TWL",
       "FENNICK",
       {"KdrCom.StartServer", "FennickCom.StartServer"},
       {"KdrCom.DropLine", "FennickCom.DropLine"}},
      {"CONCORD", "FENNICK", {"FennickCom.StartServer"}, {"FennickCom.DropLine"}},
      {"TWL", "CONCORD", {"KdrCom.StartServer"}, {"KdrCom.DropLine"}},
      {"CONCORD", "CONCORD", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.credit) + " " + c.gift);
    SetProcessors(c.credit, c.gift);
    calls_.clear();
    auto manager = std::make_unique<TConnectionManager>(Creators());
    std::vector<std::string> expected = {kCreations[0], kCreations[1]};
    const bool kdrStarted = std::string(c.credit) == "TWL";
    if (kdrStarted) expected.push_back("KdrCom.StartServer");
    expected.push_back(kCreations[2]);
    expected.push_back(kCreations[3]);
    if (std::string(c.gift) == "FENNICK") expected.push_back("FennickCom.StartServer");
    EXPECT_EQ(calls_, expected);
    EXPECT_TRUE(manager->KdrComRetail() && manager->KdrComGeneral() &&
                manager->FennickComStoreValue() && manager->FennickComGeneral());
    calls_.clear();
    // Reload leaves the local servers' objects as they are.
    manager->Reload();
    EXPECT_TRUE(calls_.empty());
    manager.reset();
    EXPECT_EQ(calls_, c.atEnd);
  }
}

TEST_F(ConnectionManagerTest, AnObjectThatCannotBeCreatedStaysEmptyAndIsTraced) {
  SetProcessors("TWL", "FENNICK");
  auto manager =
      std::make_unique<TConnectionManager>(Creators({"KdrCom.General", "FennickCom.StoreValue"}));
  EXPECT_EQ(calls_, (std::vector<std::string>{kCreations[0], kCreations[1], kCreations[2],
                                              kCreations[3], "FennickCom.StartServer"}));
  EXPECT_TRUE(manager->KdrComRetail());
  EXPECT_FALSE(manager->KdrComGeneral());
  EXPECT_FALSE(manager->FennickComStoreValue());
  EXPECT_TRUE(Traced("E ERROR: TConnectionManager- KdrCom.General not created (0x80080005"));
  EXPECT_TRUE(Traced("E ERROR: StartServer- KdrCom.General not available"));
  manager.reset();
  EXPECT_TRUE(Traced("E ERROR: DropLine- KdrCom.General not available"));
}

TEST_F(ConnectionManagerTest, UnregisteredLocalServersLeaveEveryReferenceEmpty) {
  SetProcessors("TWL", "FENNICK");
  TConnectionManager manager;
  EXPECT_FALSE(manager.KdrComRetail() || manager.KdrComGeneral() ||
               manager.FennickComStoreValue() || manager.FennickComGeneral());
  for (const char* name :
       {"KdrCom.Retail", "KdrCom.General", "FennickCom.StoreValue", "FennickCom.General"}) {
    EXPECT_TRUE(
        Traced(std::string("E ERROR: TConnectionManager- ") + name + " not created (0x80040154"))
        << name;
  }
}

TEST_F(ConnectionManagerTest, TheStoreOfAFileRequestIsFoundByItsFolder) {
  SetProcessors("CONCORD", "CONCORD");
  SetStores({{"Store1", "C:\\SHOP1"}, {"STORE2", "c:\\shop2\\"}});
  ForceDirectories(root_.File("shop1"));
  TConnectionManager manager(Creators());
  ASSERT_EQ(manager.StoreCount(), 2);
  EXPECT_EQ(manager.Store(0)->StoreID, "Store1");
  EXPECT_EQ(manager.Store(0)->StoreKey, "KEY-Store1");
  EXPECT_EQ(manager.Store(1)->TransactionFolder, "C:\\SHOP2\\");

  struct Case {
    std::string path;
    int store;  // -1 none
  } cases[] = {
      {"c:\\shop1\\SALE.req", 0},        {root_.File("shop1/SALE.req"), 0},
      {root_.File("SHOP2/SALE.req"), 1}, {"C:\\SHOP2\\SALE.req", 1},
      {"C:\\SHOP3\\SALE.req", -1},       {"C:\\SALE.req", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TRequest request = FileRequest(c.path);
    EXPECT_EQ(manager.GetConcordTransactions(request),
              c.store < 0 ? nullptr : manager.Store(c.store));
  }
}

// A fixed record of 256 columns: the code in 61-62, the merchant id from 5.
std::string Fixed(const std::string& code, const std::string& merchant) {
  std::string record(256, ' ');
  record.replace(60, 2, code);
  record.replace(4, merchant.size(), merchant);
  return record;
}

TEST_F(ConnectionManagerTest, TheStoreOfAnIPRequestIsFoundByItsMerchant) {
  SetProcessors("CONCORD", "CONCORD");
  SetStores({{"STORE1", "C:\\SHOP1"}, {"STORE2", "C:\\SHOP2"}, {"", "C:\\SHOP3"}});
  TConnectionManager manager(Creators());
  struct Case {
    std::string text;
    int store;
  } cases[] = {
      {"<QVREQUEST><merchantid>store2</merchantid></QVREQUEST>", 1},
      {"<MERCHANTID>STORE1</MERCHANTID>", 0},
      {"<MERCHANTID>STORE9</MERCHANTID>", -1},
      {"C1,CL,77,4111111111111111,1205,10.00", 2},  // no tags: the store without an id
      // A fixed record names its store in columns 5-36, trimmed; a card
      // code's columns there are blank.
      {Fixed("41", "  store2"), 1},
      {Fixed("31", "STORE1" + std::string(26, ' ')), 0},
      {Fixed("01", ""), 2},
      {Fixed("41", "STORE9"), -1},
      // Trimmed of control characters at its ends as the record's reader
      // trims the merchant id, so both name the same store; one inside
      // names none.
      {Fixed("41", std::string("STORE1\0", 7)), 0},
      {Fixed("41", std::string("STO\0RE1", 7)), -1},
      {Fixed("41", "<MERCHANTID>STORE1</MERCHANTID>"), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TRequest request = IPRequest(c.text);
    EXPECT_EQ(manager.GetConcordTransactions(request),
              c.store < 0 ? nullptr : manager.Store(c.store));
  }
}

TEST_F(ConnectionManagerTest, OneStoreServesEveryRequestAndTheFirstProcessorNone) {
  SetStores({{"ONLY", "C:\\SHOP1"}});
  SetProcessors("CONCORD", "CONCORD");
  {
    TConnectionManager manager(Creators());
    TRequest file = FileRequest("C:\\ELSEWHERE\\SALE.req");
    TRequest ip = IPRequest("no merchant");
    EXPECT_EQ(manager.GetConcordTransactions(file), manager.Store(0));
    EXPECT_EQ(manager.GetConcordTransactions(ip), manager.Store(0));
  }
  SetProcessors("TWL", "FENNICK");
  TConnectionManager manager(Creators());
  EXPECT_EQ(manager.StoreCount(), 1);
  TRequest file = FileRequest("C:\\SHOP1\\SALE.req");
  EXPECT_EQ(manager.GetConcordTransactions(file), nullptr);
}

TEST_F(ConnectionManagerTest, ReloadRebuildsTheStores) {
  SetProcessors("CONCORD", "CONCORD");
  SetStores({{"STORE1", "C:\\SHOP1"}});
  TConnectionManager manager(Creators());
  ASSERT_EQ(manager.StoreCount(), 1);
  SetStores({{"STORE2", "C:\\SHOP2"}, {"STORE3", "C:\\SHOP3"}});
  manager.Reload();
  ASSERT_EQ(manager.StoreCount(), 3);
  EXPECT_EQ(manager.Store(2)->StoreID, "STORE3");
}

TEST_F(ConnectionManagerTest, TheFoldersToPollAreSortedOnceEachAndOnlyThoseThatExist) {
  const std::string local = root_.File("Quorlen/LocalTran");
  ForceDirectories(root_.File("SHOP1"));
  ForceDirectories(root_.File("Shop2"));
  SetTransactionDir("C:\\TRAN");
  SetMerchants({"<Default>", "C:\\SHOP2", "C:\\MISSING", "c:\\shop2", "C:\\TRAN", "C:\\SHOP1\\",
                "C:\\SHOP1"});
  SetStores({{"STORE1", "C:\\SHOP1"}, {"STORE9", "C:\\GONE"}});

  SetProcessors("TWL", "FENNICK");
  // The transaction folder and the local folder need not exist; a trailing
  // separator makes a different entry.
  EXPECT_EQ(*TConnectionManager(Creators()).GetTransactionFolders(),
            (std::vector<std::string>{local, "C:\\SHOP1", "C:\\SHOP1\\", "C:\\SHOP2", "C:\\TRAN"}));

  SetProcessors("CONCORD", "CONCORD");
  EXPECT_EQ(*TConnectionManager(Creators()).GetTransactionFolders(), (std::vector<std::string>{local, "C:\\SHOP1", "C:\\TRAN"}));
}

// The list stays the same object while nothing changes, so that the request
// loop need not compare it; a merchant folder made or removed gives a new one.
TEST_F(ConnectionManagerTest, TheFolderListChangesOnlyWhenAMerchantFolderComesOrGoes) {
  const std::string local = root_.File("Quorlen/LocalTran");
  ForceDirectories(root_.File("SHOP1"));
  SetTransactionDir("C:\\TRAN");
  SetMerchants({"C:\\SHOP1", "C:\\SHOP2"});
  SetProcessors("TWL", "FENNICK");
  TConnectionManager manager(Creators());
  const TFolderList first = manager.GetTransactionFolders();
  EXPECT_EQ(*first, (std::vector<std::string>{local, "C:\\SHOP1", "C:\\TRAN"}));
  root_.Write("SHOP1/a.req", "C1");
  EXPECT_EQ(manager.GetTransactionFolders(), first);

  ForceDirectories(root_.File("SHOP2"));
  const TFolderList second = manager.GetTransactionFolders();
  EXPECT_EQ(*second, (std::vector<std::string>{local, "C:\\SHOP1", "C:\\SHOP2", "C:\\TRAN"}));
  EXPECT_EQ(manager.GetTransactionFolders(), second);

  ASSERT_EQ(::unlink(root_.File("SHOP1/a.req").c_str()), 0);
  ASSERT_EQ(::rmdir(root_.File("SHOP1").c_str()), 0);
  EXPECT_EQ(*manager.GetTransactionFolders(), (std::vector<std::string>{local, "C:\\SHOP2", "C:\\TRAN"}));
}

// An object whose server a test can end, as a proxy's server ends.
template <typename Fake>
class EndingObject : public Fake, public TComServerState {
 public:
  using Fake::Fake;
  bool ServerConnected() const override { return !ended_; }
  void End() { ended_ = true; }

 private:
  bool ended_ = false;
};

// A local server that ended is made again as at start, its line opened, and
// nothing of the call it was in is sent again (it may have reached the host):
// no method of its objects is called. One that runs is left alone.
TEST_F(ConnectionManagerTest, AnEndedLinkServerIsStartedAgainAndNoCallIsRepeated) {
  SetProcessors("TWL", "FENNICK");
  std::vector<std::shared_ptr<EndingObject<FakeRetail>>> retails;
  std::vector<std::shared_ptr<EndingObject<FakeStoreValue>>> storeValues;
  TComObjectCreators creators = Creators();
  creators.CreateRetail = [&](std::shared_ptr<IRetail>& object) {
    calls_.push_back("create KdrCom.Retail");
    retails.push_back(std::make_shared<EndingObject<FakeRetail>>());
    object = retails.back();
    return S_OK;
  };
  creators.CreateStoreValue = [&](std::shared_ptr<IStoreValue>& object) {
    calls_.push_back("create FennickCom.StoreValue");
    storeValues.push_back(std::make_shared<EndingObject<FakeStoreValue>>());
    object = storeValues.back();
    return S_OK;
  };
  TConnectionManager manager(creators);
  testing::UnusedCalls().clear();
  for (const bool kdrCom : {true, false}) {
    SCOPED_TRACE(kdrCom ? "KdrCom" : "FennickCom");
    calls_.clear();
    if (kdrCom) {
      retails.back()->End();
    } else {
      storeValues.back()->End();
    }
    manager.ReviveEndedServers();
    const std::vector<std::string> started =
        kdrCom ? std::vector<std::string>{"create KdrCom.Retail", "create KdrCom.General", "KdrCom.StartServer"}
               : std::vector<std::string>{"create FennickCom.StoreValue", "create FennickCom.General",
                                          "FennickCom.StartServer"};
    EXPECT_EQ(calls_, started);
    EXPECT_EQ(manager.KdrComRetail(), retails.back());
    EXPECT_EQ(manager.FennickComStoreValue(), storeValues.back());
    calls_.clear();
    manager.ReviveEndedServers();
    EXPECT_TRUE(calls_.empty());
  }
  EXPECT_TRUE(testing::UnusedCalls().empty()) << testing::UnusedCalls().front();
  EXPECT_TRUE(std::any_of(traces_.begin(), traces_.end(), [](const std::string& line) {
    return line.find("KdrCom has ended; it is started again") != std::string::npos;
  }));
}

// A link server started again while the ended one still lets go of its line
// (its start fails once) is not left out for the rest of the run: the next
// request starts it again. One never started (not installed) is left alone.
TEST_F(ConnectionManagerTest, ALinkServerWhoseStartAgainFailedIsStartedBeforeTheNextRequest) {
  SetProcessors("TWL", "FENNICK");
  std::vector<std::shared_ptr<EndingObject<FakeRetail>>> retails;
  int refusals = 0;
  TComObjectCreators creators = Creators({"FennickCom.StoreValue"});
  creators.CreateRetail = [&](std::shared_ptr<IRetail>& object) {
    calls_.push_back("create KdrCom.Retail");
    if (refusals > 0) {
      --refusals;
      return local_server_error::ServerExecFailure;
    }
    retails.push_back(std::make_shared<EndingObject<FakeRetail>>());
    object = retails.back();
    return S_OK;
  };
  TConnectionManager manager(creators);
  ASSERT_TRUE(manager.KdrComRetail());
  retails.back()->End();
  refusals = 1;
  manager.ReviveEndedServers();
  EXPECT_FALSE(manager.KdrComRetail());
  calls_.clear();
  manager.ReviveBeforeRequest();
  EXPECT_EQ(manager.KdrComRetail(), retails.back());
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "create KdrCom.Retail"), 1);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "create FennickCom.StoreValue"), 0);
  calls_.clear();
  manager.ReviveBeforeRequest();
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "create KdrCom.Retail"), 0);
}

// A link program whose start outlasts the server's moment for it (its
// recovery waiting for a silent key service) holds neither the server's
// start nor the other program: its objects are taken when its start is over,
// by the timer with no request, or by a request that needs them, which
// waits for it.
TEST_F(ConnectionManagerTest, ALinkProgramStillStartingHoldsNeitherTheStartNorTheOtherProgram) {
  SetProcessors("TWL", "FENNICK");
  for (const bool byRequest : {false, true}) {
    SCOPED_TRACE(byRequest ? "taken by a request" : "taken by the timer");
    std::mutex lock;
    std::condition_variable answered;
    bool answer = false;
    TComObjectCreators creators = Creators();
    creators.CreateRetail = [&](std::shared_ptr<IRetail>& object) {
      // Bounded, so that a manager that waited for it could not hang the test.
      std::unique_lock held(lock);
      answered.wait_for(held, std::chrono::seconds(60), [&] { return answer; });
      object = std::make_shared<FakeRetail>();
      return S_OK;
    };
    calls_.clear();
    TConnectionManager manager(creators);
    EXPECT_FALSE(manager.KdrComRetail());
    EXPECT_FALSE(manager.KdrComGeneral());
    EXPECT_TRUE(manager.FennickComStoreValue() && manager.FennickComGeneral());
    // Under way: neither the timer nor a request begins a second start.
    manager.FinishLeftCalls();
    manager.ReviveBeforeRequest();
    EXPECT_FALSE(manager.KdrComRetail());
    {
      std::lock_guard held(lock);
      answer = true;
    }
    answered.notify_all();
    if (byRequest) {
      TKdrComObjects objects;
      AwaitLinkStart(objects);
      EXPECT_TRUE(objects.retail && objects.general);
    } else {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!manager.KdrComRetail() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        manager.FinishLeftCalls();
      }
    }
    EXPECT_TRUE(manager.KdrComRetail() && manager.KdrComGeneral());
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "create KdrCom.General"), 1);
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "KdrCom.StartServer"), 1);
  }
}

}  // namespace
}  // namespace quorlen
