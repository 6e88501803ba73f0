#pragma once
// A step where a test may have the program stop itself (SIGSTOP), to kill it
// there as a crash would at that very step, which no timing from outside can
// hit. Two ways to ask, both off unless the environment names them:
//  - QUORLEN_TEST_STOP_AT names the step: every process that inherits it
//    stops at every pass of that step;
//  - QUORLEN_TEST_STOP_POINT_FILE names a file holding "<program> <step>"
//    (the program's file name): the first process of that program to pass the
//    step removes the file and stops, once; a test writes the file when it
//    wants the stop, whichever process started the program. The same file's
//    name with ".<program>" after it asks that program alone, so a test can
//    ask two programs to stop at once, whichever reaches its step first.
// Stopping is all it can do.
namespace quorlen {

inline constexpr const char* kTestStopPointFileVariable = "QUORLEN_TEST_STOP_POINT_FILE";

// A link server's steps of a host call: the host's answer in hand and its
// row not stored yet; the row stored (or spooled) and the caller not told yet.
inline constexpr const char* kStepHostAnswered = "host-answered";
inline constexpr const char* kStepRowStored = "row-stored";
// A link server's end: its threads ended, its objects and static objects
// not released yet.
inline constexpr const char* kStepThreadsEnded = "threads-ended";
// A link server's step of a host call: the request read, its journal entry
// not written yet.
inline constexpr const char* kStepBeforeJournal = "before-journal";
// A link server's step before a host call's first byte: the request read and
// journalled, its journal entry not yet marked as begun.
inline constexpr const char* kStepBeforeFirstByte = "before-first-byte";
// The server's step of a request file: one more line's answer journalled.
inline constexpr const char* kStepLineJournalled = "line-journalled";

// The server's stop: nothing more is taken, its lock still held.
inline constexpr const char* kStepServerStopping = "server-stopping";

// A settings writer's step: the file read afresh under its lock, not written yet.
inline constexpr const char* kStepSettingsRead = "settings-read";

void TestStopPoint(const char* step);

}  // namespace quorlen
