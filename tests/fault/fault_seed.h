#pragma once
// The seed of a fault test's random choices: the one QUORLEN_FAULT_SEED gives,
// to repeat a run, or a fresh one. The test shows it with every failure.
#include <cstdlib>
#include <random>

namespace quorlen::testing {

inline unsigned FaultSeed() {
  if (const char* given = std::getenv("QUORLEN_FAULT_SEED")) {
    return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  }
  return std::random_device{}();
}

}  // namespace quorlen::testing
