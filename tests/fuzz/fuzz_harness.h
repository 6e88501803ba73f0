#pragma once
// What the request-parser fuzz targets share. Each input is fed in memory as
// an IP request, the way the listener hands a request over: no request file
// is touched. The process runs on a system root of its own in a temporary
// folder (an installation, one merchant, a database with a row of that
// merchant and one of another, so that follow-ups by transaction id find
// something), with the event log in a file there that is emptied for every
// input, no trace sink and no key service.
//
// Every input must be answered the way the readers answer: one reply on the
// connection, ending with EOT, and nothing in it approved, since nothing is
// processed. Anything else aborts, which the fuzzer reports as a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "server/intake/request_file.h"

namespace quorlen::fuzzing {

// Once per process, before the first input.
void PrepareFuzzRoot();

// How an answer of the format shows an approval.
enum class TApprovalMark { CommaSeparated, XML, FixedRecord };

// The calling order of request processing on one format object, every
// transaction the format hands out answered as it was read.
void AnswerWithFormat(std::unique_ptr<TRequestFile> format, const uint8_t* data, std::size_t size,
                      TApprovalMark mark);

// The same through TQVTranFile, which picks the format from the made-up name
// the request's text gives it.
void AnswerAsTheListenerHandsItOver(const uint8_t* data, std::size_t size);

}  // namespace quorlen::fuzzing

// The targets' entry points, as libFuzzer calls them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
