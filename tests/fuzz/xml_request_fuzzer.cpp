// The XML reader: the document parsed, every transaction read, the answer document built.
#include "server/intake/qv_xml_request_file.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  quorlen::fuzzing::AnswerWithFormat(std::make_unique<quorlen::TQVXMLRequestFile>(), data, size,
                                     quorlen::fuzzing::TApprovalMark::XML);
  return 0;
}
