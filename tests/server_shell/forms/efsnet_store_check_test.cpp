// The store page's Test against the simulated EFSNet service: each outcome's
// message, the status window around the call, the credentials the service
// saw, and nothing written.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/settings/concord_ini.h"
#include "server/setup/efsnet_store_setup.h"
#include "server/shell/forms/Fmonitorsetup.h"
#include "tests/common/efsnet/efsnet_fixture.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/server_shell/forms/recording_status_window.h"
#include "tests/support/scripted_prompt.h"

namespace quorlen {
namespace {

using testing::kStoreId;
using testing::kStoreKey;
using Texts = std::vector<std::string>;

// Runs TestConcordStore against a simulated service whose answers come from a JSON script, and
// checks the message box, the recorded status window events and the call the service received.
// Check clears the boxes before its call, but the status events add up over a whole test, so a
// test with several calls has to compare just the newest ones. The last test goes through the
// setup dialog's button instead and compares the settings file before and after. This list is what
// one call must leave behind, whether it succeeds, fails or throws.
const Texts kShownAndHidden = {"create Testing Store ID and Store Key", "show", "free"};

class StoreCheckTest : public testing::EfsNetTest {
 protected:
  // Runs the test of the store and gives the one box it showed.
  TPromptRequest Check(const testing::EfsNetService& service, const std::string& location = {}) {
    prompt_->ClearShown();
    // An empty location stands for the service's own address, so a test that needs a really empty
    // one must call TestConcordStore itself.
    TestConcordStore(kStoreId, kStoreKey, location.empty() ? service.DescriptionUrl() : location);
    const std::vector<TPromptRequest> shown = prompt_->Shown();
    EXPECT_EQ(shown.size(), 1u);
    // A failed EXPECT does not stop the method, and front() on an empty vector is undefined, so an
    // empty request is returned instead.
    return shown.empty() ? TPromptRequest{} : shown.front();
  }

  testing::PromptScript prompt_;
  testing::StatusWindowScript status_;
};

TEST_F(StoreCheckTest, EachOutcomeHasItsMessageUnderTheStatusWindow) {
  struct Case {
    const char* what;
    std::string script;
    TPromptIcon icon;
    std::string text;  // the whole text, or its start when `prefix`
    bool prefix;
  };
  // The opening words tell which stage failed: "initializing" when the description cannot be
  // fetched, "testing" when the call itself fails. Code 1032 has a fixed text and is compared
  // whole; the last two rows fix just the start.
  const Case cases[] = {
      {"success", R"({"answers": {"SystemCheck": [{"code": 0}]}})", TPromptIcon::Information, "Success!", false},
      {"response 1032", R"({"answers": {"SystemCheck": [{"code": 1032}]}})", TPromptIcon::Warning,
       "Error testing connection: \n\nInvalid StoreKey", false},
      {"a SOAP fault", R"({"answers": {"SystemCheck": [{"fail": "fault", "faultstring": "Store is closed"}]}})",
       TPromptIcon::Warning, "Error testing connection: \n\n", true},
      {"a description that cannot be fetched", R"({"service": "Elsewhere"})", TPromptIcon::Warning,
       "Error initializing connection with EFSNET: \n\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<testing::EfsNetService> service = Start(c.script);
    const std::vector<std::string> before = status_.Events();
    const TPromptRequest box = Check(*service);
    EXPECT_EQ(box.caption, "Quorlen Server");
    EXPECT_EQ(box.icon, c.icon);
    if (c.prefix) {
      // rfind with position 0 can match at the very start alone, so this is a "starts with" test
      // that does not search the rest.
      EXPECT_EQ(box.text.rfind(c.text, 0), 0u) << box.text;
      EXPECT_GT(box.text.size(), c.text.size()) << "the reason follows";
    } else {
      EXPECT_EQ(box.text, c.text);
    }
    const std::vector<std::string> events = status_.Events();
    // A call leaves three events, so the second case, for example, compares from index 3 on.
    EXPECT_EQ(Texts(events.begin() + static_cast<long>(before.size()), events.end()), kShownAndHidden);
    EXPECT_FALSE(ConcordStatusShown());
  }
}

TEST_F(StoreCheckTest, TheServiceSeesTheStoresCredentialsAndTheKeyIsNeverShown) {
  const std::unique_ptr<testing::EfsNetService> service = Start();
  EXPECT_EQ(Check(*service).text, "Success!");
  const testing::RecordedCall call = service->LastCall();
  EXPECT_EQ(call.method, "SystemCheck");
  // ASSERT, because the next lines index the first three parameters.
  ASSERT_GE(call.params.size(), 3u);
  EXPECT_EQ(call.params[0].second, kStoreId);
  EXPECT_EQ(call.params[1].second, kStoreKey);
  EXPECT_EQ(call.params[2].second, "Quorlen");

  // A service that repeats the key in its fault does not get it shown.
  const std::unique_ptr<testing::EfsNetService> echo = Start(
      std::string(R"({"answers": {"*": [{"fail": "fault", "faultstring": "Unknown key )") + kStoreKey + R"("}]}})");
  const std::string text = Check(*echo).text;
  EXPECT_EQ(text.find(kStoreKey), std::string::npos) << text;
  // The masked key must stand in the text: the service's reason is still shown, with the key
  // replaced and not the whole message dropped.
  EXPECT_NE(text.find(MaskedStoreKey(kStoreKey)), std::string::npos) << text;
}

TEST_F(StoreCheckTest, ASilentServiceEndsWithinTheCallLimit) {
  WriteSetup(1);
  const std::unique_ptr<testing::EfsNetService> service =
      Start(R"({"answers": {"SystemCheck": [{"fail": "stall"}]}, "stall_seconds": 60})");
  const auto started = std::chrono::steady_clock::now();
  const TPromptRequest box = Check(*service);
  // The service would stall for 60 seconds, so ending in under 30 shows that the caller gave up by
  // itself. The steady clock is not moved by changes to the system time.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  // The stall hits the call and not the fetching of the description, hence "testing" and not
  // "initializing".
  EXPECT_EQ(box.text.rfind("Error testing connection: \n\n", 0), 0u) << box.text;
  EXPECT_EQ(status_.Events(), kShownAndHidden);
}

TEST_F(StoreCheckTest, AFailureInsideTheTestStillHidesTheWindow) {
  // No location: the client refuses to start, and the error leaves the test.
  EXPECT_THROW(TestConcordStore(kStoreId, kStoreKey, ""), std::exception);
  EXPECT_FALSE(ConcordStatusShown());
  // The window was already up when the error arose, and the events are the same as in a normal
  // run.
  EXPECT_EQ(status_.Events(), kShownAndHidden);
}

TEST_F(StoreCheckTest, TheSetupDialogTestsTheSelectedStoreAtTheTypedLocationAndWritesNothing) {
  // The form is a real widget, so the application object has to exist before it is built.
  testing::QtTestApp();
  ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/Tran")));
  root_.Write("Quorlen/QorlnSrv.ini", "[SETUP]\r\nTRANSACTIONDIR=C:\\Quorlen\\Tran\r\n");
  root_.Write("TWL/DezOri.INI", "[PROCESSOR]\r\nCREDITCARD=CONCORD\r\n");
  {
    // The inner block ends the life of this object before the file is read back and the form is
    // opened.
    TConcordINI stores;
    ASSERT_TRUE(stores.AddStore(kStoreId, kStoreKey, "<Default>"));
    stores.Save();
  }
  const std::string concordIni = ReadInstalled("Concord.ini");
  // Makes sure that the text kept for the comparison at the end has real content; two empty texts
  // would be equal too.
  ASSERT_NE(concordIni.find("CALLTIMEOUT"), std::string::npos);
  const std::unique_ptr<testing::EfsNetService> service = Start();

  TfrmMonitorSetup form;
  // The address is typed but not saved, so the call can reach this service just by way of the box.
  form.Control<QLineEdit>("txtConcordServerLocation")->setText(service->DescriptionUrl().c_str());
  // Typing the location marked the settings changed; set that aside so that
  // a change made by Test would show.
  form.SaveButton()->setEnabled(false);
  auto* grid = form.Control<QTableWidget>("gridConcordMerchantInfo");
  // The button tests the selected row, and row 0 holds the store added above.
  grid->setCurrentCell(0, 0);
  form.Control<QPushButton>("btnConcordTestMerchant")->click();
  EXPECT_EQ(prompt_->Texts(), Texts{"Success!"});
  // The service must get the full key of the selected store. at() throws when the parameter is not
  // there, where [] would read past the end.
  EXPECT_EQ(service->LastCall().params.at(1).second, kStoreKey);
  EXPECT_EQ(status_.Events(), kShownAndHidden);
  EXPECT_FALSE(form.SaveButton()->isEnabled());
  // Compares the whole text, so even a rewritten line or a changed order of entries would show.
  EXPECT_EQ(ReadInstalled("Concord.ini"), concordIni);
}

}  // namespace
}  // namespace quorlen
