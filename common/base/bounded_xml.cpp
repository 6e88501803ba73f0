/*
 * Parses XML into a tree, then measures its nesting before the caller gets to use it.
 * LoadBoundedXML passes its own limit to XMLElementDepth, which walks the tree by parent and
 * sibling links.
 */
#include "common/base/bounded_xml.h"

namespace quorlen {

int XMLElementDepth(const pugi::xml_node& top, int limit) {
  int depth = 0;
  int deepest = 0;
  pugi::xml_node node = top.first_child();
  // A walk in document order that keeps only the current node: no stack of
  // its own, whatever the nesting.
  while (node && node != top) {
    if (node.type() == pugi::node_element) {
      ++depth;
      if (depth > deepest) deepest = depth;
      // One level past the limit settles it: with a limit of 2, three nested elements return 3 and
      // the rest stays unvisited.
      if (deepest > limit) return deepest;
      if (node.first_child()) {
        node = node.first_child();
        continue;
      }
      --depth;
    }
    // Climbs until a node has a next sibling, giving back one level for each element left behind.
    while (node != top && !node.next_sibling()) {
      node = node.parent();
      if (node != top && node.type() == pugi::node_element) --depth;
    }
    if (node == top) break;
    node = node.next_sibling();
  }
  return deepest;
}

TXMLLoadResult LoadBoundedXML(pugi::xml_document& document, const void* data, std::size_t size, unsigned options) {
  TXMLLoadResult result;
  const pugi::xml_parse_result parsed = document.load_buffer(data, size, options);
  if (!parsed) {
    result.failure = std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset);
    return result;
  }
  if (XMLElementDepth(document, kMaxXMLDepth) > kMaxXMLDepth) {
    // The parse itself succeeded, so the tree has to be dropped here.
    document.reset();
    result.tooDeep = true;
    result.failure = "elements nested deeper than " + std::to_string(kMaxXMLDepth) + " levels";
    return result;
  }
  result.loaded = true;
  return result;
}

}  // namespace quorlen
