#pragma once
// Request files as a client of the file protocol makes and reads them, for the
// benchmarks that feed the real QorlnSrv through its transaction folders:
// comma-separated requests written whole under a name no queue takes, renamed
// into place at once, and their answers read (and removed) in the order the
// server takes them, each checked against the training rule (an even last
// digit of the amount is approved).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quorlen::bench {

struct TRequests {
  std::vector<std::string> names;  // base names, in the order the server takes them
  std::vector<std::string> lines;
  std::vector<std::string> answers;
};

// `count` requests named R00000, R00001, ... after `prefix`.
TRequests MakeRequests(int count, uint64_t seed, const std::string& prefix = "R");
// Request i alone.
TRequests OneRequest(const TRequests& requests, std::size_t i);

std::string PathOf(const std::string& folder, const std::string& name, const char* extension);
void WriteFile(const std::string& path, const std::string& bytes, bool sync);
// Writes `bytes` over the file's old ones in place, synced when `sync`.
void OverwriteFile(const std::string& path, const std::string& bytes, bool sync);
void Rename(const std::string& from, const std::string& to);
bool Exists(const std::string& path);

// Each request written whole under ".tmp", ready to be renamed to ".req".
void WriteTemporaries(const std::string& folder, const TRequests& requests);
// Request i renamed from ".tmp" to ".req"; with `drop`, deleted right after
// (the benchmarks' own slip under --fault).
void Submit(const std::string& folder, const TRequests& requests, std::size_t i, bool drop = false);
// The answer read as a client reads it, checked, then removed.
void ConsumeAnswer(const std::string& path, const std::string& text, const std::string& expected);
// Reads the answers in the server's order; a request with no file left and
// no answer, or none for too long, is a mismatch.
void ReadAnswers(const std::string& folder, const TRequests& requests);
// Waits until the server took the named request (its ".req" is gone).
void WaitTaken(const std::string& folder, const std::string& name);
// One request alone first: a batch then lands on an idle, settled server.
void WaitForATick(const std::string& folder);

}  // namespace quorlen::bench
