#pragma once
// What "QorlnSrv --help" (or "-h") prints: the switches and what each does.
#include <string>

namespace quorlen {

std::string ServerUsage();

}  // namespace quorlen
