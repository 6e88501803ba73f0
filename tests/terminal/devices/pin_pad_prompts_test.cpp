/*
 * Checks the layer that decides, from the card box's text and the pad's capability flags, whether
 * to prompt for a swipe, and that turns the track into a card number and expiry. Failures worth
 * telling go through a callback that collects them, so a test can tell a reported failure from a
 * silent one. The simulated pad's log shows whether the device was reached at all. Message boxes
 * are captured separately, and the tests expect none.
 */
#include "terminal/devices/pin_pad_prompts.h"

#include <gtest/gtest.h>

#include "common/cards/cc_util.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/trace_capture.h"
#include "tests/terminal/devices/device_fixture.h"

namespace quorlen {
namespace {

using testing::DeviceTest;

// In decimal 4096 + 512 + 48 + 4 = 4660, the owner number that the pad's log shows.
constexpr TDeviceWindow kMainWindow = 0x1234;
const std::string kBothTracks = "%B4111111111111111^DOE/JANE^2712101?;4111111111111111=2712101?";

class PinPadPromptsTest : public DeviceTest {
 protected:
  // Builds a new object for each call, so only the fixture's members carry anything from one
  // prompt to the next. The callback holds this, so the result must not outlive the fixture.
  TPinPadPrompts Prompts() {
    return TPinPadPrompts(pad_, cardUtil_, kMainWindow, [this](const std::string& text) { errors_.push_back(text); });
  }

  TPINPadDevice pad_;
  TCCUtil cardUtil_;
  std::vector<std::string> errors_;
  testing::PromptScript boxes_;
};

// The script and card are the input, the rest is the expected outcome. A false result with no
// errors means that the prompt gave up silently.
struct SwipeCase {
  const char* name;
  std::string script;
  std::string card;
  bool result;
  std::string cardAfter;
  std::string expiryAfter;
  std::vector<std::string> errors;
  bool padPrompted;
};

TEST_F(PinPadPromptsTest, CardPrompt) {
  const std::string flags = "flags=2\n";
  // Flag 2 is what a swipe needs: the pad with 1, 6 and 7 is not prompted. The 2712 in the track
  // is year and month, and comes back turned round as 1227.
  const SwipeCase cases[] = {
      {"a partial number is left alone", flags + "track=" + kBothTracks, "4111", true, "4111", "0101", {}, false},
      {"a swipe prompt counts as empty", flags + "track=" + kBothTracks, "-- SWIPE GIFT CARD --", true,
       "4111111111111111", "1227", {}, true},
      {"an empty box and the other prompts too", flags + "track=" + kBothTracks, "-- SWIPE DEBIT CARD --", true,
       "4111111111111111", "1227", {}, true},
      {"a prompt not matched exactly is a card text", flags, "-- swipe credit card --", true,
       "-- swipe credit card --", "0101", {}, false},
      {"capability result 5 gives up silently", flags + "result.PINDevice_GetConfiguredDeviceCapsEx=5", "", false,
       "", "0101", {}, false},
      {"another capability result is reported",
       flags + "result.PINDevice_GetConfiguredDeviceCapsEx=8\nmessage.8=Pad not responding", "", false, "", "0101",
       {"Debit PIN Pad Error:\n\nPad not responding"}, false},
      {"a failed prompt is reported",
       flags + "result.PINDevice_PromptCardSwipe=12\nmessage.12=Customer cancelled", "-- SWIPE CREDIT CARD --",
       false, "-- SWIPE CREDIT CARD --", "0101", {"Debit PIN Pad Error:\n\nCustomer cancelled"}, true},
      {"a pad that cannot prompt for a card", "flags=1 6 7\n", "", false, "", "0101", {}, false},
      {"a track without track data empties both", flags + "track=HELLO THERE", "", true, "", "", {}, true},
  };
  for (const SwipeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Swipe calls are counted per case below, so the log has to start empty each time.
    root_.Write("pinpad.log", "");
    // A new script name makes the simulated pad start its counts again.
    const std::string script = root_.File(std::string("pinpad-") + c.name + ".script");
    root_.Write(std::string("pinpad-") + c.name + ".script", c.script + "\n");
    ::setenv("QUORLEN_PINPAD_SCRIPT", script.c_str(), 1);
    errors_.clear();
    // The 0101 is a marker: where it survives, the expiry was not written. A swipe that cannot be
    // parsed must replace it with an empty text.
    std::string card = c.card, expiry = "0101";
    EXPECT_EQ(Prompts().PromptPinPadCardSwipe(card, &expiry), c.result);
    EXPECT_EQ(card, c.cardAfter);
    EXPECT_EQ(expiry, c.expiryAfter);
    EXPECT_EQ(errors_, c.errors);
    const auto swipes = CallsOf(PadLog(), "PINDevice_PromptCardSwipe");
    EXPECT_EQ(swipes.size(), c.padPrompted ? 1u : 0u);
    if (c.padPrompted) {
      // The first 36 characters hold the call's name and owner. The buffer list after them is left
      // to the device tests.
      EXPECT_EQ(swipes[0].substr(0, 36), "PINDevice_PromptCardSwipe owner=4660");
    }
  }
  EXPECT_TRUE(boxes_->Shown().empty());
}

// Without an expiry argument the date can be read only from cardUtil_. Its tracks have lost the %,
// ; and ? marks around them, and month 12 joined to year 27 gives 1227.
TEST_F(PinPadPromptsTest, ASwipeWithBothTracksKeepsTheParsersTracks) {
  ScriptPad("flags=2\ntrack=" + kBothTracks + "\n");
  std::string card;
  EXPECT_TRUE(Prompts().PromptPinPadCardSwipe(card));  // no expiry box
  EXPECT_EQ(card, "4111111111111111");
  EXPECT_EQ(cardUtil_.Track1Data, "B4111111111111111^DOE/JANE^2712101");
  EXPECT_EQ(cardUtil_.Track2Data, "4111111111111111=2712101");
  EXPECT_EQ(cardUtil_.ExpMonth + cardUtil_.ExpYear, "1227");
}

// The outcome is the same as for capability result 5: false, the box unchanged and nothing
// reported.
TEST_F(PinPadPromptsTest, WithoutAPadTheCardPromptGivesUpSilently) {
  UseNoDevices();
  std::string card = "-- SWIPE CREDIT CARD --", expiry;
  EXPECT_FALSE(Prompts().PromptPinPadCardSwipe(card, &expiry));
  EXPECT_EQ(card, "-- SWIPE CREDIT CARD --");
  EXPECT_TRUE(errors_.empty());
}

// The track text, PIN block and key serial number that the pad hands back
// reach no trace.
TEST_F(PinPadPromptsTest, NothingThePadReadsIsTraced) {
  // Has to exist before the pad calls to catch what they trace. Both calls succeed, so the card
  // and key data have really passed through the code by the time the list is checked.
  testing::TraceCapture traces;
  ScriptPad("flags=2\ntrack=" + kBothTracks + "\npin_block=0123456789ABCDEF\nksn=FFFF9876543210E00001\n");
  std::string card;
  EXPECT_TRUE(Prompts().PromptPinPadCardSwipe(card));
  std::string pin, ksn;
  EXPECT_EQ(pad_.PINDevice_PromptAll(kMainWindow, "1.00", false, card, pin, ksn), 0);
  EXPECT_TRUE(traces.Entries().empty());
}

struct DisplayCase {
  std::string script;
  bool text;
  bool logo;
};

TEST_F(PinPadPromptsTest, DisplayNeedsItsFlagsAndNeverShowsAMessage) {
  // Text needs flags 6 and 7 together, the logo 7 alone, so flag 6 by itself gives neither.
  // Capability results 3 and 5 block both calls even though the flags are there. With result 9 the
  // calls are made and fail, and the failure is dropped.
  const DisplayCase cases[] = {
      {"flags=6 7", true, true},
      {"flags=6", false, false},
      {"flags=7", false, true},
      {"flags=2 6 7\nresult.PINDevice_DisplayText=9\nresult.PINDevice_ShowLogo=9", true, true},
      {"flags=6 7\nresult.PINDevice_GetConfiguredDeviceCapsEx=3", false, false},
      {"flags=6 7\nresult.PINDevice_GetConfiguredDeviceCapsEx=5", false, false},
  };
  int n = 0;
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string name = "display" + std::to_string(++n) + ".script";
    root_.Write(name, c.script + "\n");
    ::setenv("QUORLEN_PINPAD_SCRIPT", root_.File(name).c_str(), 1);
    root_.Write("pinpad.log", "");
    Prompts().ShowPinPadText("<center>Approved</center>");
    Prompts().ShowPinPadLogo();
    const auto log = PadLog();
    EXPECT_EQ(CallsOf(log, "PINDevice_DisplayText"),
              c.text ? std::vector<std::string>{"PINDevice_DisplayText owner=4660 text=\"<center>Approved</center>\""}
                     : std::vector<std::string>{});
    EXPECT_EQ(CallsOf(log, "PINDevice_ShowLogo"),
              c.logo ? std::vector<std::string>{"PINDevice_ShowLogo owner=4660"} : std::vector<std::string>{});
    // No message is fetched even after result 9, so a failed display call is not on its way to
    // being reported.
    EXPECT_TRUE(CallsOf(log, "PINDevice_GetResultMessage").empty());
  }
  // The loop does not clear errors_, so the check below covers the six cases as well as these
  // calls without a pad.
  UseNoDevices();
  Prompts().ShowPinPadText("x");
  Prompts().ShowPinPadLogo();
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(boxes_->Shown().empty());
}

}  // namespace
}  // namespace quorlen
