#pragma once
// The comma-separated request lines the terminal sends, as data: per request
// code the writer of TCCTermTrans that sends it, the names of its arguments
// in the order the callers hand them over, and its fields in line order. One
// routine (BuildRequestLine) walks a row; a new request is a new row. The
// line is the server's request line: the quoted code, then every field
// quoted, separated by single commas, also the empty ones. Nothing is checked
// here; the pages check what the clerk typed.
#include <span>
#include <string>
#include <vector>

namespace quorlen {

// Where the text of one field comes from.
enum class TLineValue : unsigned char {
  Argument,   // the argument as handed over
  NoBlanks,   // the argument, every blank removed
  NoDashes,   // the argument, every '-' removed
  KeyedFlag,  // "T" when the argument (swipe data) is empty: the card was keyed; "F" when swiped
  Fixed,      // the row's own text
};

struct TLineField {
  TLineValue value;
  int argument;       // for every value but Fixed
  const char* fixed;  // for Fixed
  // Left off the end of the line while it and every field after it is
  // empty: what our terminal alone sends after the point of sale's fields.
  bool trailing = false;
};

struct TRequestLineLayout {
  const char* writer;  // the member of TCCTermTrans that sends it
  const char* code;
  std::span<const char* const> arguments;
  std::span<const TLineField> fields;  // after the code
};

// Credit, debit and settlement rows first, then the gift rows.
std::span<const TRequestLineLayout> RequestLineLayouts();

// The row of a request code; nullptr for none.
const TRequestLineLayout* FindRequestLineLayout(const std::string& code);

// Raises EQuorlenError naming the writer when it was given another number of
// values than its row has.
void CheckWriterArguments(const char* writer, std::size_t expected, std::size_t given);

// The line of one request. Raises EQuorlenError when the number of arguments
// is not the row's, or (TCCTermTrans::Quote) when a value holds CR or LF.
std::string BuildRequestLine(const TRequestLineLayout& layout, const std::vector<std::string>& arguments);

}  // namespace quorlen
