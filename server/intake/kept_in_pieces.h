#pragma once
// A file larger than any request (a point of sale gone wrong, or anybody who
// may write into a folder filling it) may still hold card numbers in clear.
// Set aside, it is kept encrypted a piece at a time, so the server's memory
// never follows its size: each piece (cut after its last line end where it
// has one) becomes one line encrypted under the card-data key, the layout
// "QorlnSrv /DECRYPT" shows. Only its first kLargestKeptBytes are kept: what
// lies beyond is no request anyway, and keeping it would let a writer fill
// the disk through the server. Then every byte the file held is written over
// where it lies (its holes left unwritten) before it is deleted, so no clear
// byte of it stays on the disk; a file the server may not write is deleted
// all the same. The kept copy is written under an unfinished name first and
// takes its own only once it is whole and synced: a stop in the middle leaves
// an unfinished copy (encrypted) and the file itself as it was, one after it
// leaves the copy whole, so that what the stop left can be finished.
#include <cstdint>
#include <string>

namespace quorlen {

// What was done with such a file.
struct TKeptInPieces {
  static constexpr std::uint64_t kLargestKeptBytes = std::uint64_t{4} << 20;

  std::uint64_t size = 0;    // the bytes it held
  std::uint64_t kept = 0;    // of them, kept encrypted (blank pieces are not)
  bool overwritten = false;  // written over before it was deleted
  bool deleted = false;
  std::string whyNotDeleted;

  // For the trace and the audit: "kept encrypted in <destination> ...".
  std::string Text(const std::string& destination) const;
};

// Keeps the file at `from` encrypted in a new file of the server's alone at
// `to`, then writes over and deletes `from`. Raises when it cannot be
// encrypted or kept (nothing is left at `to` then, and `from` stays as it
// was); once it is kept, a failure to write over it or delete it is told in
// the result and the trace, not raised.
TKeptInPieces KeepEncryptedInPieces(const std::string& from, const std::string& to);

// The name the copy kept at `to` has until it is whole.
std::string UnfinishedKeptCopy(const std::string& to);

// The end of a keeping whose copy is whole already: `from` written over and
// deleted, as KeepEncryptedInPieces does last. Raises when `from` cannot be
// opened.
TKeptInPieces FinishKeptInPieces(const std::string& from);

// The steps of a keeping, in their order, where a test may stop the program
// (test_stop_point.h): the copy made, written whole under its unfinished
// name, under its own name, and the file written over.
inline constexpr const char* kKeptCopyMade = "kept-copy-made";
inline constexpr const char* kKeptCopyWritten = "kept-copy-written";
inline constexpr const char* kKeptCopyWhole = "kept-copy-whole";
inline constexpr const char* kKeptWrittenOver = "kept-written-over";

}  // namespace quorlen
