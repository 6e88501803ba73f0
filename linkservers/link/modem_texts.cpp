/*
 * Turns the outcome of taking the modem line into a telephony error code, and a code into the text
 * shown for it. The two steps are independent: LineErrorOf yields just three codes, while the
 * table behind TapiErrorText names many more. Neither keeps state, and the texts are literals, so
 * a returned pointer stays valid.
 */
#include "linkservers/link/modem_texts.h"

namespace quorlen {

namespace {

struct TErrorText {
  std::uint32_t Code;
  const char* Text;
};

// The search runs from the front, so the order is free, but of two rows with one code the first
// wins.
constexpr TErrorText kErrorTexts[] = {
    {0x80000002, "TAPI ERROR - Bad Device ID"},
    {0x8000000C, "TAPI ERROR - Incompatible TAPI version"},
    {0x8000000E, "TAPI ERROR - INI File Corrupt"},
    {0x80000011, "TAPI ERROR - Invalid Address ID"},
    {0x80000014, "TAPI ERROR - Invalid Application Handle"},
    {0x80000015, "TAPI ERROR - Invalid Application Name"},
    {0x80000018, "TAPI ERROR - Invalid Call Handle"},
    {0x8000001B, "TAPI ERROR - Invalid Call Select"},
    {0x8000002B, "TAPI ERROR - Invalid Line Handle"},
    {0x80000032, "TAPI ERROR - Invalid Parameter"},
    {0x80000035, "TAPI ERROR - Invalid Pointer"},
    {0x80000042, "TAPI ERROR - No Device Found"},
    {0x80000043, "TAPI ERROR - No Driver Found"},
    {0x80000044, "TAPI ERROR - No Memory"},
    {0x80000048, "TAPI ERROR - Operation Failed"},
    {0x80000049, "TAPI ERROR - Operation Unavailable"},
    {0x8000004B, "TAPI ERROR - Resource Unavailable"},
    {0x8000004D, "TAPI ERROR - Structure Size too small"},
    {0x80000050, "TAPI ERROR - Line Uninitialized"},
    {0x80000052, "TAPI ERROR - Unable to Reinitialize"},
};

}  // namespace

std::uint32_t LineErrorOf(TLineResult result) {
  switch (result) {
    case TLineResult::Held:
      return kLineErrResourceUnavail;
    case TLineResult::BadSetting:
      return kLineErrInvalParam;
    default:
      return kLineErrNoDevice;
  }
}

const char* TapiErrorText(std::uint32_t code) {
  for (const TErrorText& e : kErrorTexts) {
    if (e.Code == code) return e.Text;
  }
  // The result is never null: 0x80000001, which has no row, ends here.
  return "TAPI ERROR - Unknown...!";
}

}  // namespace quorlen
