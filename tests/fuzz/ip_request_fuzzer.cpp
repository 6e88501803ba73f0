// An IP request as the listener hands it over: its text chooses the format
// (TRequest::TempFileNameFor), which reads and answers it through TQVTranFile.
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  quorlen::fuzzing::AnswerAsTheListenerHandsItOver(data, size);
  return 0;
}
