/*
 * Drives the PIN pad binding against a simulated pad library. Each test scripts the pad's answers,
 * calls the binding, then compares what comes back with the script and what went out with the
 * library's log. The two sides together fix buffer capacities, argument order and which outputs
 * survive a failure. The log grows during a test, so checks go by position, by the last entry or
 * by a filtered list. The last test makes the same calls with no usable library behind them.
 */
#include "terminal/devices/pin_pad_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/terminal/devices/device_fixture.h"

namespace quorlen {
namespace {

using testing::DeviceTest;

class PinPadDeviceTest : public DeviceTest {
 protected:
  TPINPadDevice pad_;
};

// The script lists 0 and then 7 for the Ex call, and successive calls take successive results. The
// four-flag record then reads the same script through the shorter call: of 2, 4, 7 and 10 only 2
// and 4 fit, and Has(7) must answer false instead of reaching past the record.
TEST_F(PinPadDeviceTest, CapabilitiesComeBackAsScripted) {
  ScriptPad(
      "name=Tessaly PX-30\ntype=3\nflags=2 4 7 10\n"
      "result.PINDevice_GetConfiguredDeviceCapsEx=0\nresult.PINDevice_GetConfiguredDeviceCapsEx=7\n"
      "result.PINDevice_GetConfiguredDeviceCaps=4\n");
  int type = 0;
  std::string name;
  TDeviceFlags<10> flags;
  EXPECT_EQ(pad_.PINDevice_GetConfiguredDeviceCapsEx(type, name, flags), 0);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(name, "Tessaly PX-30");
  // Checks the six flags that must be clear as well as the four set ones, so a 10 read as a 1
  // would be noticed.
  for (int flag = 1; flag <= 10; ++flag) {
    EXPECT_EQ(flags.Has(flag), flag == 2 || flag == 4 || flag == 7 || flag == 10) << flag;
  }
  EXPECT_EQ(pad_.PINDevice_GetConfiguredDeviceCapsEx(type, name, flags), 7);
  EXPECT_EQ(pad_.PINDevice_GetConfiguredDeviceCapsEx(type, name, flags), 7);  // the last result repeats

  TDeviceFlags<4> small;
  EXPECT_EQ(pad_.PINDevice_GetConfiguredDeviceCaps(type, name, small), 4);
  EXPECT_EQ(name, "Tessaly PX-30");  // filled whatever the result
  EXPECT_TRUE(small.Has(2));
  EXPECT_TRUE(small.Has(4));
  EXPECT_FALSE(small.Has(1));
  EXPECT_FALSE(small.Has(7));

  const auto log = PadLog();
  // Three Ex calls and one plain call make four entries. Stopping here on another count keeps the
  // indexing below inside the log.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "PINDevice_GetConfiguredDeviceCapsEx name[100] flags[10]");
  EXPECT_EQ(log[3], "PINDevice_GetConfiguredDeviceCaps name[100] flags[4]");
}

// The pad call takes eight buffers although just the track comes back, so the log line fixes all
// their capacities in order. The owner is logged in decimal: 0x5150 is 5*4096 + 256 + 5*16 =
// 20816.
TEST_F(PinPadDeviceTest, CardSwipeHandsBackTheTrackWithEveryBufferOfItsSize) {
  ScriptPad("track=%B4111111111111111^DOE/JANE^2712101?;4111111111111111=2712101?\n");
  std::string track;
  EXPECT_EQ(pad_.PINDevice_PromptCardSwipe(0x5150, track), 0);
  EXPECT_EQ(track, "%B4111111111111111^DOE/JANE^2712101?;4111111111111111=2712101?");
  EXPECT_EQ(PadLog(), std::vector<std::string>{"PINDevice_PromptCardSwipe owner=20816 buffers[200,200,200,200,20,20,20,52]"});
}

// A failure empties the outputs that come from the pad alone, so the preset track, pin and ksn are
// cleared. The card is an input too: it keeps the caller's 4111 although the script offers another
// number.
TEST_F(PinPadDeviceTest, FailedPromptsHandBackNothingAndTheirMessage) {
  ScriptPad("track=;4111111111111111=2712101?\nresult.PINDevice_PromptCardSwipe=12\n"
            "result.PINDevice_PromptAll=3\nmessage.12=Customer cancelled\ncard=5454545454545454\n"
            "pin_block=0123456789ABCDEF\nksn=FFFF9876543210E00001\n");
  std::string track = "old";
  EXPECT_EQ(pad_.PINDevice_PromptCardSwipe(1, track), 12);
  EXPECT_EQ(track, "");
  std::string card = "4111", pin = "x", ksn = "y";
  EXPECT_EQ(pad_.PINDevice_PromptAll(1, "10.00", false, card, pin, ksn), 3);
  EXPECT_EQ(card, "4111");
  EXPECT_EQ(pin, "");
  EXPECT_EQ(ksn, "");
  EXPECT_EQ(pad_.PINDevice_GetResultMessage(12), "Customer cancelled");
  EXPECT_EQ(PinPadErrorText(pad_, 12), "Debit PIN Pad Error:\n\nCustomer cancelled");
  EXPECT_EQ(CallsOf(PadLog(), "PINDevice_GetResultMessage").back(), "PINDevice_GetResultMessage result=12 message[256]");
}

TEST_F(PinPadDeviceTest, PromptAllPassesEveryArgumentAndHandsBackTheKeyData) {
  ScriptPad("card=5454545454545454\npin_block=0123456789ABCDEF\nksn=FFFF9876543210E00001\n");
  struct Case {
    std::string amount;
    bool readCard;
    std::string cardIn;
  };
  // Covers both directions of the card argument: an empty card is filled in by the pad, a given
  // one goes out in the 28-character buffer. Both rounds share one log, hence back().
  for (const Case& c : {Case{"25.50", true, ""}, Case{"0.00", false, "5454545454545454"}}) {
    std::string card = c.cardIn, pin, ksn;
    EXPECT_EQ(pad_.PINDevice_PromptAll(77, c.amount, c.readCard, card, pin, ksn), 0);
    EXPECT_EQ(card, "5454545454545454");
    EXPECT_EQ(pin, "0123456789ABCDEF");
    EXPECT_EQ(ksn, "FFFF9876543210E00001");
    EXPECT_EQ(PadLog().back(), "PINDevice_PromptAll owner=77 amount=\"" + c.amount + "\" readCard=" +
                                   (c.readCard ? "1" : "0") + " zeros=0,0,0 texts[256,256,256,256] card=\"" +
                                   c.cardIn + "\"[28] text5[52] pinBlock[52] ksn[52] empty=\"\" text6[256] flag=0");
  }
}

// With 28 characters for the card, 27 and the terminator are the most that fit. The second text
// has 33 and is refused before the library is reached, as the single logged call shows. The
// refusal leaves the card whole and clears pin, which the first call had filled.
TEST_F(PinPadDeviceTest, ACardNumberTooLongForThePadIsNotHandedOver) {
  ScriptPad("pin_block=0123456789ABCDEF\n");
  std::string fits(27, '4'), pin, ksn;
  EXPECT_EQ(pad_.PINDevice_PromptAll(1, "1.00", false, fits, pin, ksn), 0);
  std::string tooLong = ";4111111111111111=27121010000000?";
  EXPECT_NE(pad_.PINDevice_PromptAll(1, "1.00", false, tooLong, pin, ksn), 0);
  EXPECT_EQ(tooLong, ";4111111111111111=27121010000000?");
  EXPECT_EQ(pin, "");
  EXPECT_EQ(PinPadErrorText(pad_, kPinPadCardTooLong), "Debit PIN Pad Error:\n\nCard number too long for the PIN pad");
  EXPECT_EQ(CallsOf(PadLog(), "PINDevice_PromptAll").size(), 1u);
}

TEST_F(PinPadDeviceTest, DisplayAndWindowCallsReachThePad) {
  // The calls without a result line return 0, while the scripted 9 and 1 must come through
  // unchanged.
  ScriptPad("result.PINDevice_DisplayText=9\nresult.PINDevice_Close=1\n");
  EXPECT_EQ(pad_.PINDevice_DisplayText(42, "<center>Approved<br>Thank you</center>"), 9);
  EXPECT_EQ(pad_.PINDevice_ShowLogo(42), 0);
  EXPECT_EQ(pad_.PINDevice_EditSetup(43), 0);
  EXPECT_EQ(pad_.PINDevice_Close(44), 1);
  EXPECT_EQ(PadLog(), (std::vector<std::string>{
                          "PINDevice_DisplayText owner=42 text=\"<center>Approved<br>Thank you</center>\"",
                          "PINDevice_ShowLogo owner=42", "PINDevice_EditSetup owner=43",
                          "PINDevice_Close mainWindow=44"}));
}

// Without the library, and with a library that lacks the pad's entries (the
// imager's library under the pad's name), no pad is configured.
TEST_F(PinPadDeviceTest, WithoutTheLibraryThePadIsNotConfigured) {
  // The folder has to exist before the link is made in it. The first folder tests a library that
  // cannot be found, this one a library that loads but fails the lookup of its entries.
  ASSERT_TRUE(ForceDirectories(root_.File("wrong")));
  ASSERT_EQ(::symlink((testing::SimulatedDeviceFolder() + "/libCheckImagerDevice.so").c_str(),
                      root_.File("wrong/libPINPadDevice.so").c_str()),
            0);
  for (const std::string& folder : {root_.File("no-devices"), root_.File("wrong")}) {
    SCOPED_TRACE(folder);
    SetDeviceFolderForTesting(folder);
    int type = 9;
    std::string name;
    TDeviceFlags<10> flags;
    // The flags, like the type of 9 above, start out set, so the checks below prove that the
    // failed call resets them.
    flags.on.fill(true);
    EXPECT_EQ(pad_.PINDevice_GetConfiguredDeviceCapsEx(type, name, flags), 5);
    EXPECT_EQ(name, "No Device Configured");
    EXPECT_EQ(type, 0);
    EXPECT_FALSE(flags.Has(2));
    TDeviceFlags<4> small;
    EXPECT_NE(pad_.PINDevice_GetConfiguredDeviceCaps(type, name, small), 0);
    EXPECT_EQ(name, "No Device Configured");

    std::string track, card = "4111", pin, ksn;
    // No library can supply a message here, so each of these results must lead to a text held by
    // the binding itself.
    const int results[] = {pad_.PINDevice_PromptCardSwipe(1, track),
                           pad_.PINDevice_PromptAll(1, "1.00", false, card, pin, ksn),
                           pad_.PINDevice_DisplayText(1, "x"), pad_.PINDevice_ShowLogo(1),
                           pad_.PINDevice_EditSetup(1), pad_.PINDevice_Close(1)};
    for (int result : results) {
      EXPECT_NE(result, 0);
      EXPECT_EQ(pad_.PINDevice_GetResultMessage(result), "No PIN pad device is configured");
    }
  }
  EXPECT_TRUE(PadLog().empty());
}

}  // namespace
}  // namespace quorlen
