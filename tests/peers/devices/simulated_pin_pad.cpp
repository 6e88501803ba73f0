// A simulated PIN pad library (libPINPadDevice.so) for the terminal's tests,
// written from the terminal's description of the pad alone. Script
// (QUORLEN_PINPAD_SCRIPT): name, type, flags ("2 6 7"), track, card,
// pin_block, ksn, message.<result>, result.<call>. Log (QUORLEN_PINPAD_LOG):
// one line per call. A buffer of another capacity than the pad's own makes
// the call fail with kBadCapacity, writing nothing.
#include <cstdint>
#include <string>

#include "tests/peers/devices/device_script.h"

namespace {

using device_sim::DeviceScript;
using device_sim::Quoted;

// Returned for a wrong flag count as well as a wrong buffer size. Each capacity check comes before
// NextResult, so a refused call never asks the script for its result.
constexpr int kBadCapacity = 99;

// One script object serves every entry point, built on the first call that needs it; C++ makes
// that first construction thread-safe. Later use is not covered by that, so each caller locks
// script.Mutex() before touching it.
DeviceScript& Script() {
  static DeviceScript script("QUORLEN_PINPAD_SCRIPT", "QUORLEN_PINPAD_LOG");
  return script;
}

// The window is only turned into decimal text for the log; it is never used as a handle or
// pointer.
std::string Window(std::uintptr_t window) { return std::to_string(window); }

// Shared body of the two capability calls, which differ only in their logged name and in
// expectedFlags, 4 or 10. With flagCount 4 the Ex call returns 99 and leaves deviceType, name and
// flags as they were.
int Caps(const char* call, int* deviceType, char* name, int nameSize, int* flags, int flagCount,
         int expectedFlags) {
  DeviceScript& script = Script();
  // Held until the return, so one call's refresh, log line and result cannot mix with those of a
  // call on another thread.
  std::lock_guard<std::mutex> lock(script.Mutex());
  script.Refresh();
  // Logged ahead of the capacity check, so a refused call leaves its line too.
  script.Log(std::string(call) + " name[" + std::to_string(nameSize) + "] flags[" + std::to_string(flagCount) + "]");
  if (!script.CheckCapacity(call, "name", nameSize, 100) || flagCount != expectedFlags) return kBadCapacity;
  *deviceType = script.Number("type", 1);
  device_sim::CopyOut(script.Value("name", "Simulated PIN Pad"), name, nameSize);
  device_sim::FillFlags(script.Numbers("flags"), flags, flagCount);
  // The outputs are already filled here, so a scripted failure still hands back type, name and
  // flags. The two prompt calls do the opposite and return a failure before writing.
  return script.NextResult(call, 0);
}

// The calls that take only a window.
int WindowCall(const char* call, const char* argument, std::uintptr_t window) {
  DeviceScript& script = Script();
  std::lock_guard<std::mutex> lock(script.Mutex());
  script.Refresh();
  // The argument is just the label in the line: window 7 passed to PINDevice_ShowLogo gives
  // "PINDevice_ShowLogo owner=7".
  script.Log(std::string(call) + " " + argument + "=" + Window(window));
  return script.NextResult(call, 0);
}

}  // namespace

extern "C" {

int PINDevice_GetConfiguredDeviceCaps(int* deviceType, char* name, int nameSize, int* flags, int flagCount) {
  return Caps("PINDevice_GetConfiguredDeviceCaps", deviceType, name, nameSize, flags, flagCount, 4);
}

int PINDevice_GetConfiguredDeviceCapsEx(int* deviceType, char* name, int nameSize, int* flags, int flagCount) {
  return Caps("PINDevice_GetConfiguredDeviceCapsEx", deviceType, name, nameSize, flags, flagCount, 10);
}

int PINDevice_PromptCardSwipe(std::uintptr_t owner, char* track, int trackSize, char* text2, int text2Size,
                              char* text3, int text3Size, char* text4, int text4Size, char* text5, int text5Size,
                              char* text6, int text6Size, char* text7, int text7Size, char* text8,
                              int text8Size) {
  const char* call = "PINDevice_PromptCardSwipe";
  DeviceScript& script = Script();
  std::lock_guard<std::mutex> lock(script.Mutex());
  script.Refresh();
  // Sizes and expected capacities pair by index in parameter order. The loops below count to 8 by
  // hand, so another buffer means changing both arrays and both bounds.
  const int sizes[] = {trackSize, text2Size, text3Size, text4Size, text5Size, text6Size, text7Size, text8Size};
  const int expected[] = {200, 200, 200, 200, 20, 20, 20, 52};
  std::string line = std::string(call) + " owner=" + Window(owner) + " buffers[";
  for (int i = 0; i < 8; ++i) line += (i > 0 ? "," : "") + std::to_string(sizes[i]);
  script.Log(line + "]");
  bool fits = true;
  for (int i = 0; i < 8; ++i) {
    // CheckCapacity stands left of && so that it runs for every buffer even after one has failed;
    // swapped, the check would stop at the first mismatch. Names count from 1, so sizes[1] is
    // "buffer 2".
    fits = script.CheckCapacity(call, ("buffer " + std::to_string(i + 1)).c_str(), sizes[i], expected[i]) && fits;
  }
  if (!fits) return kBadCapacity;
  const int result = script.NextResult(call, 0);
  if (result != 0) return result;
  device_sim::CopyOut(script.Value("track"), track, trackSize);
  char* others[] = {text2, text3, text4, text5, text6, text7, text8};
  // The list starts at the second buffer, hence the shift by one: i = 0 pairs text2 with sizes[1],
  // i = 6 pairs text8 with sizes[7].
  for (int i = 0; i < 7; ++i) device_sim::CopyOut("", others[i], sizes[i + 1]);
  return 0;
}

// The card number goes both ways: it is logged as the caller passed it, then serves as the
// fallback for the scripted card. On a refused size or a nonzero result no output is written,
// number1 and number2 included.
int PINDevice_PromptAll(std::uintptr_t owner, const char* amount, int readCard, int zero1, int zero2, char* text1,
                        int text1Size, char* text2, int text2Size, char* text3, int text3Size, char* text4,
                        int text4Size, char* cardNumber, int cardNumberSize, int* number1, int* number2,
                        char* text5, int text5Size, int zero3, char* pinBlock, int pinBlockSize,
                        char* keySerialNumber, int keySerialNumberSize, const char* emptyText, char* text6,
                        int text6Size, int flag) {
  const char* call = "PINDevice_PromptAll";
  DeviceScript& script = Script();
  std::lock_guard<std::mutex> lock(script.Mutex());
  script.Refresh();
  // Must come before the copies below, or the line would show the card number given back instead
  // of the one received. The third zero is logged beside the first two, out of parameter order.
  script.Log(std::string(call) + " owner=" + Window(owner) + " amount=" + Quoted(amount) +
             " readCard=" + std::to_string(readCard) + " zeros=" + std::to_string(zero1) + "," +
             std::to_string(zero2) + "," + std::to_string(zero3) + " texts[" + std::to_string(text1Size) + "," +
             std::to_string(text2Size) + "," + std::to_string(text3Size) + "," + std::to_string(text4Size) +
             "] card=" + Quoted(cardNumber) + "[" + std::to_string(cardNumberSize) + "] text5[" +
             std::to_string(text5Size) + "] pinBlock[" + std::to_string(pinBlockSize) + "] ksn[" +
             std::to_string(keySerialNumberSize) + "] empty=" + Quoted(emptyText) + " text6[" +
             std::to_string(text6Size) + "] flag=" + std::to_string(flag));
  // Each row ties a buffer's name in the check to its actual and required size. The loop runs over
  // the whole table, so a new row is checked without further change.
  const struct {
    const char* name;
    int size;
    int expected;
  } buffers[] = {{"text1", text1Size, 256}, {"text2", text2Size, 256},       {"text3", text3Size, 256},
                 {"text4", text4Size, 256}, {"card", cardNumberSize, 28},    {"text5", text5Size, 52},
                 {"pinBlock", pinBlockSize, 52}, {"ksn", keySerialNumberSize, 52}, {"text6", text6Size, 256}};
  bool fits = true;
  for (const auto& buffer : buffers) fits = script.CheckCapacity(call, buffer.name, buffer.size, buffer.expected) && fits;
  if (!fits) return kBadCapacity;
  const int result = script.NextResult(call, 0);
  if (result != 0) return result;
  // Without a scripted card the pad keeps the number it was given.
  device_sim::CopyOut(script.Value("card", cardNumber), cardNumber, cardNumberSize);
  device_sim::CopyOut(script.Value("pin_block"), pinBlock, pinBlockSize);
  device_sim::CopyOut(script.Value("ksn"), keySerialNumber, keySerialNumberSize);
  *number1 = 0;
  *number2 = 0;
  // The text buffers have no script key. Both arrays must keep the same order, and the loop's 6
  // must match their length.
  char* others[] = {text1, text2, text3, text4, text5, text6};
  const int otherSizes[] = {text1Size, text2Size, text3Size, text4Size, text5Size, text6Size};
  for (int i = 0; i < 6; ++i) device_sim::CopyOut("", others[i], otherSizes[i]);
  return 0;
}

// With no return value there is no way to refuse a size, so messageSize is logged and passed on
// unchecked, and no scripted result is taken.
void PINDevice_GetResultMessage(int result, char* message, int messageSize) {
  DeviceScript& script = Script();
  std::lock_guard<std::mutex> lock(script.Mutex());
  script.Refresh();
  script.Log("PINDevice_GetResultMessage result=" + std::to_string(result) + " message[" +
             std::to_string(messageSize) + "]");
  // Used when the script has no text for this code: result 5 looks up "message.5" and falls back
  // to "Simulated PIN pad error 5".
  const std::string fallback = result == kBadCapacity ? "Buffer of the wrong size"
                                                      : "Simulated PIN pad error " + std::to_string(result);
  device_sim::CopyOut(script.Value("message." + std::to_string(result), fallback), message, messageSize);
}

// Follows the same steps as WindowCall, written out because its log line also carries the text.
int PINDevice_DisplayText(std::uintptr_t owner, const char* text) {
  DeviceScript& script = Script();
  std::lock_guard<std::mutex> lock(script.Mutex());
  script.Refresh();
  script.Log("PINDevice_DisplayText owner=" + Window(owner) + " text=" + Quoted(text));
  return script.NextResult("PINDevice_DisplayText", 0);
}

// WindowCall takes the script's mutex itself; std::mutex is not recursive, so these wrappers must
// not lock it first.
int PINDevice_ShowLogo(std::uintptr_t owner) { return WindowCall("PINDevice_ShowLogo", "owner", owner); }

int PINDevice_EditSetup(std::uintptr_t owner) { return WindowCall("PINDevice_EditSetup", "owner", owner); }

// Closing only logs and returns the scripted result. The shared script stays alive, so calls made
// after it are still answered.
int PINDevice_Close(std::uintptr_t mainWindow) { return WindowCall("PINDevice_Close", "mainWindow", mainWindow); }

}  // extern "C"
