/*
 * Builds the answers of the echo objects: Echo scans the inputs for its two trigger texts, then
 * fills the caller's results through EchoText or spoils them.
 */
#include "tests/local_server/echo_objects.h"

#include "platform/error_info.h"

namespace quorlen::testing {

std::string Num(std::int32_t value) { return std::to_string(value); }

std::string EchoText(const std::string& before, const std::string& method,
                     std::initializer_list<std::string> inputs) {
  std::string text = "[" + before + "]" + method + "(";
  bool first = true;
  for (const std::string& input : inputs) {
    // A flag and not a test for empty text, so an empty first input keeps its comma: {"", "b"}
    // gives "(,b)".
    if (!first) text += ",";
    text += input;
    first = false;
  }
  return text + ")";
}

HRESULT Echo(const char* method, std::initializer_list<std::string> inputs,
             std::initializer_list<std::string*> texts, std::initializer_list<std::int32_t*> flags) {
  bool fail = false, silent = false;
  for (const std::string& input : inputs) {
    fail = fail || input == "FAIL";
    silent = silent || input == "SILENT";
  }
  // Returns before any result is written, and so SILENT also wins over FAIL.
  if (silent) return kSilentFailure;
  for (std::string* text : texts) *text = fail ? "spoiled" : EchoText(*text, method, inputs);
  for (std::int32_t* flag : flags) *flag = fail ? 7 : kComTrue;
  if (!fail) return S_OK;
  SetThreadErrorInfo(kEchoFailureText);
  return kEchoFailure;
}

}  // namespace quorlen::testing
