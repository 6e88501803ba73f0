// The comma-separated reader: the request loaded, every line read, the answer built.
#include "server/intake/icv_qv_request_file.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  quorlen::fuzzing::AnswerWithFormat(std::make_unique<quorlen::TICVQVRequestFile>(), data, size,
                                     quorlen::fuzzing::TApprovalMark::CommaSeparated);
  return 0;
}
