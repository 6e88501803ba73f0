#pragma once
// Points in the course of a host call where a test stops a program, to end
// it there as a crash or a power cut would. Off unless the variable below
// names a file; the file then holds "<program> <point>" (the program's file
// name, the point's name), and the first time that program passes that point
// the file is removed and the program stops itself (SIGSTOP), for the test to
// kill it. Each stop is asked for once.
namespace quorlen {

inline constexpr const char* kStopPointFileVariable = "QUORLEN_TEST_STOP_POINT_FILE";

// The host's answer is in hand and its row not yet stored.
inline constexpr const char* kStopAfterAnswer = "answer";
// The row is stored (or spooled) and the caller not yet answered.
inline constexpr const char* kStopAfterRow = "row";

void StopPoint(const char* point);

}  // namespace quorlen
