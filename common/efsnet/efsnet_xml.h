#pragma once
// The XML edges of the EFSNet link. The service's documents use namespaces
// with prefixes of the service's choosing, so elements are matched by
// namespace and local name, never by their prefix. The system's texts are
// single-byte (Latin-1) and travel as UTF-8.
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen::efsnet_xml {

inline constexpr const char* kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";
inline constexpr const char* kWsdlSoapNs = "http://schemas.xmlsoap.org/wsdl/soap/";
inline constexpr const char* kSchemaNs = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char* kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

struct TXmlName {
  std::string ns;
  std::string local;
};

// The namespace and local name of an element.
TXmlName NameOf(pugi::xml_node element);
// A qualified name written as a value ("tns:Foo"), resolved where it stands.
TXmlName ResolveQName(pugi::xml_node context, const std::string& qname);

bool Is(pugi::xml_node element, std::string_view ns, std::string_view local);
// The element children of `parent` with that namespace and local name.
std::vector<pugi::xml_node> Children(pugi::xml_node parent, std::string_view ns, std::string_view local);
// The first of them; an empty node when there is none.
pugi::xml_node Child(pugi::xml_node parent, std::string_view ns, std::string_view local);
// The first element child, whatever its name.
pugi::xml_node FirstElement(pugi::xml_node parent);

// The text content of a node: its own and its descendants' character data.
std::string TextOf(pugi::xml_node node);

std::string Latin1ToUtf8(std::string_view text);
// A character outside Latin-1, or a byte that is not UTF-8, becomes '?'.
std::string Utf8ToLatin1(std::string_view text);

}  // namespace quorlen::efsnet_xml
