// The fixed-record reader: the record's columns read (a follow-up's stored
// transaction looked up by its id), the answer record built.
#include "server/intake/pccharge_request_file.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  quorlen::fuzzing::AnswerWithFormat(std::make_unique<quorlen::TPCChargeRequestFile>(), data, size,
                                     quorlen::fuzzing::TApprovalMark::FixedRecord);
  return 0;
}
