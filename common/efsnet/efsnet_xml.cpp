/*
 * Matches namespaced XML elements and converts text between Latin-1 and UTF-8. Element matching
 * ends in NamespaceOfPrefix, which climbs from a node towards the root for the declaration in
 * scope, so a node has to be looked up while it still hangs in its document. Child and Children
 * test direct children through Is and do not descend. The converters keep no state; text that
 * starts as Latin-1 survives the round trip, other text may not.
 */
#include "common/efsnet/efsnet_xml.h"

#include <cstring>

namespace quorlen::efsnet_xml {

namespace {

// The namespace a prefix stands for at `node` (the default namespace for an
// empty prefix); empty when no declaration is in scope.
std::string NamespaceOfPrefix(pugi::xml_node node, const std::string& prefix) {
  const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  // The walk starts at the node itself, so the nearest declaration wins; a nearer one with an
  // empty value ends it with no namespace.
  for (pugi::xml_node n = node; n; n = n.parent()) {
    if (pugi::xml_attribute a = n.attribute(attribute.c_str())) return a.value();
  }
  return {};
}

}  // namespace

TXmlName ResolveQName(pugi::xml_node context, const std::string& qname) {
  const std::size_t colon = qname.find(':');
  if (colon == std::string::npos) return {NamespaceOfPrefix(context, ""), qname};
  return {NamespaceOfPrefix(context, qname.substr(0, colon)), qname.substr(colon + 1)};
}

TXmlName NameOf(pugi::xml_node element) { return ResolveQName(element, element.name()); }

bool Is(pugi::xml_node element, std::string_view ns, std::string_view local) {
  if (element.type() != pugi::node_element) return false;
  const char* name = element.name();
  const char* colon = std::strchr(name, ':');
  // The local name is compared first because that needs no walk up the tree.
  if (local != (colon != nullptr ? colon + 1 : name)) return false;
  return NameOf(element).ns == ns;
}

std::vector<pugi::xml_node> Children(pugi::xml_node parent, std::string_view ns, std::string_view local) {
  std::vector<pugi::xml_node> found;
  for (pugi::xml_node child : parent.children()) {
    if (Is(child, ns, local)) found.push_back(child);
  }
  return found;
}

pugi::xml_node Child(pugi::xml_node parent, std::string_view ns, std::string_view local) {
  for (pugi::xml_node child : parent.children()) {
    if (Is(child, ns, local)) return child;
  }
  return {};
}

pugi::xml_node FirstElement(pugi::xml_node parent) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element) return child;
  }
  return {};
}

std::string TextOf(pugi::xml_node node) {
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node.value();
  std::string text;
  for (pugi::xml_node child : node.children()) text += TextOf(child);
  return text;
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // 0xE9 becomes 0xC3 0xA9: the top two bits go into the first byte, the low six into the
      // second.
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // For 0xC3 0xA9 the length is 2 and the mask 0x1F, so the code starts as 3 and ends as 3 * 64
    // + 0x29 = 0xE9.
    unsigned long code = lead & (0x7F >> length);
    bool valid = length > 1 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // Only the lead byte is given up, so reading resumes at the very next byte and a good
    // character after a broken one is kept.
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    out += code <= 0xFF ? static_cast<char>(code) : '?';
    i += length;
  }
  return out;
}

}  // namespace quorlen::efsnet_xml
