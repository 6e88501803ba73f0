#pragma once
// The three kinds of request file the terminal writes into the server's
// folder, as one table: the extension of the request, the hold name the
// server renames it to while it works on it, the answer's extension, and
// whether the request carries card or check data and so travels encrypted.
// The wait kind of an answer is the row's number.
#include <string>

namespace quorlen {

struct TRequestKind {
  int waitKind;           // 0 comma-separated lines, 1 queries, 2 XML e-check requests
  const char* request;    // without the dot, as the terminal writes it
  const char* hold;       // as the server writes it
  const char* answer;     // as the terminal asks for it
  bool encrypted;
};

// The server's own temporary name of an answer it is writing.
inline constexpr const char* kAnswerInProgress = "qvh";

// The row of a request extension (any case); nullptr for none.
const TRequestKind* RequestKindOf(const std::string& requestExtension);
// The row of a wait kind; nullptr for none.
const TRequestKind* RequestKindOfWait(int waitKind);

}  // namespace quorlen
