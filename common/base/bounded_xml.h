#pragma once
// XML bodies from outside (a web service's answers, its description and
// result files, request documents of a point of sale) are parsed into a tree
// and then walked; a tree nested deeper than any of their layouts needs is
// refused before anything walks it, so that no hostile body can exhaust the
// stack of a walker that follows the nesting.
#include <cstddef>
#include <pugixml.hpp>
#include <string>

namespace quorlen {

// Far above the nesting of every layout the system reads (a SOAP answer needs
// four levels, a result file three), far below what a walker's stack takes.
constexpr int kMaxXMLDepth = 256;

struct TXMLLoadResult {
  bool loaded = false;
  bool tooDeep = false;
  // Why it was not loaded: the parser's description with its offset, or the
  // refusal of the nesting.
  std::string failure;
  explicit operator bool() const { return loaded; }
};

// Parses the bytes into `document` with the parser's `options`. A document
// nested deeper than kMaxXMLDepth elements is refused and `document` emptied.
[[nodiscard]] TXMLLoadResult LoadBoundedXML(pugi::xml_document& document, const void* data, std::size_t size,
                                            unsigned options = pugi::parse_default);

// The deepest nesting of elements below `node` (1 for an element without
// child elements, 0 for none), counted without recursion; stops counting once
// `limit` is passed.
int XMLElementDepth(const pugi::xml_node& node, int limit);

}  // namespace quorlen
