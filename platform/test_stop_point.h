#pragma once
// A step where a test may have the program stop itself (SIGSTOP), to kill it
// there as a crash would at that very step, which no timing from outside can
// hit. Only when the environment's QUORLEN_TEST_STOP_AT names the step;
// otherwise nothing happens. Stopping is all it can do.
namespace quorlen {

void TestStopPoint(const char* step);

}  // namespace quorlen
