#pragma once
// The server's real request processing: one connection manager for the whole
// run, and a new processing object for every request.
#include <memory>

#include "server/loop/monitor_core.h"

namespace quorlen {

std::unique_ptr<TRequestProcessing> CreateConnectionProcessing();

}  // namespace quorlen
