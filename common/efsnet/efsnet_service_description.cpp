/*
 * Follows the links of a WSDL document: from the named service to its SOAP 1.1 port, on to the
 * binding and the port type, and from each operation to the message and the schema element that
 * name its parameters. A link that cannot be followed throws a TDescriptionGap, which
 * ReadServiceDescription catches and turns into false with a reason. The description is therefore
 * taken whole or not at all.
 */
#include "common/efsnet/efsnet_service_description.h"

#include <pugixml.hpp>

#include "common/base/bounded_xml.h"
#include "common/efsnet/efsnet_xml.h"

namespace quorlen {

namespace {

using namespace efsnet_xml;

// The description failed to say something the client needs.
struct TDescriptionGap {
  // A fragment without a full stop, as ReadServiceDescription puts the opening words before it.
  std::string reason;
};

// The child of a WSDL section whose name attribute is `name`.
pugi::xml_node Named(pugi::xml_node parent, std::string_view ns, std::string_view kind,
                     const std::string& name) {
  // The first match wins. With no match a null node comes back, and reading an attribute of a null
  // pugixml node gives an empty text, so callers can follow several links before they test the
  // result.
  for (pugi::xml_node n : Children(parent, ns, kind)) {
    if (name == n.attribute("name").value()) return n;
  }
  return {};
}

// The local name of a qualified reference such as binding="tns:EFSnet2Soap".
std::string Referenced(pugi::xml_node node, const char* attribute) {
  // Only the local part is used, so the later search goes by name and not by the prefix the
  // document chose.
  return ResolveQName(node, node.attribute(attribute).value()).local;
}

// The ordered child names of the top-level schema element `name`.
std::vector<std::string> WrapperChildren(pugi::xml_node definitions, const std::string& name) {
  for (pugi::xml_node types : Children(definitions, kWsdlNs, "types")) {
    for (pugi::xml_node schema : Children(types, kSchemaNs, "schema")) {
      const pugi::xml_node element = Named(schema, kSchemaNs, "element", name);
      // A description may hold several schemas, so the search goes on to the next one. The first
      // schema that has the element decides, and a missing sequence there is an error.
      if (!element) continue;
      const pugi::xml_node sequence = Child(Child(element, kSchemaNs, "complexType"), kSchemaNs, "sequence");
      if (!sequence) throw TDescriptionGap{"element " + name + " has no inline sequence"};
      std::vector<std::string> names;
      for (pugi::xml_node child : Children(sequence, kSchemaNs, "element")) {
        // Document order is kept because the client's parameters are positional and these names
        // are in SOAP order.
        names.emplace_back(child.attribute("name").value());
      }
      return names;
    }
  }
  throw TDescriptionGap{"no schema element " + name};
}

// The request element's children of one binding operation.
std::vector<std::string> RequestParameters(pugi::xml_node definitions, pugi::xml_node portType,
                                           const std::string& method) {
  const pugi::xml_node operation = Named(portType, kWsdlNs, "operation", method);
  const pugi::xml_node input = Child(operation, kWsdlNs, "input");
  // Covers a method that the binding lists but the port type lacks, as well as an operation
  // without an input.
  if (!input) throw TDescriptionGap{"method " + method + " has no input in the port type"};
  const pugi::xml_node message = Named(definitions, kWsdlNs, "message", Referenced(input, "message"));
  const std::vector<pugi::xml_node> parts = Children(message, kWsdlNs, "part");
  // The wrapped form has exactly one part, and it points to a schema element. A part that gives a
  // type instead, or a second part, leaves no single element whose children could name the
  // parameters.
  if (parts.size() != 1 || !parts[0].attribute("element")) {
    throw TDescriptionGap{"the input of " + method + " is not one wrapper element"};
  }
  return WrapperChildren(definitions, Referenced(parts[0], "element"));
}

TServiceDescription Read(const pugi::xml_node definitions, const std::string& serviceName) {
  if (!Is(definitions, kWsdlNs, "definitions")) throw TDescriptionGap{"not a WSDL 1.1 document"};
  TServiceDescription description;
  description.targetNamespace = definitions.attribute("targetNamespace").value();

  const pugi::xml_node service = Named(definitions, kWsdlNs, "service", serviceName);
  if (!service) throw TDescriptionGap{"no service \"" + serviceName + "\""};
  pugi::xml_node port;
  for (pugi::xml_node p : Children(service, kWsdlNs, "port")) {
    // A service can also offer ports for other bindings, such as SOAP 1.2, whose address element
    // is in another namespace. The first port with a SOAP 1.1 address is taken.
    if (Child(p, kWsdlSoapNs, "address")) {
      port = p;
      break;
    }
  }
  if (!port) throw TDescriptionGap{"service \"" + serviceName + "\" has no SOAP 1.1 port"};
  description.endpoint = Child(port, kWsdlSoapNs, "address").attribute("location").value();

  const pugi::xml_node binding = Named(definitions, kWsdlNs, "binding", Referenced(port, "binding"));
  const pugi::xml_node soapBinding = Child(binding, kWsdlSoapNs, "binding");
  if (!soapBinding) throw TDescriptionGap{"the port's binding is not a SOAP 1.1 binding"};
  // WSDL takes "document" as the style when the binding names none, and an operation's own style
  // goes before the binding's. An "rpc" binding thus passes if each of its operations says
  // "document".
  const std::string bindingStyle = soapBinding.attribute("style").as_string("document");
  const pugi::xml_node portType = Named(definitions, kWsdlNs, "portType", Referenced(binding, "type"));

  for (pugi::xml_node operation : Children(binding, kWsdlNs, "operation")) {
    const std::string method = operation.attribute("name").value();
    const pugi::xml_node soapOperation = Child(operation, kWsdlSoapNs, "operation");
    const std::string style = soapOperation.attribute("style").as_string(bindingStyle.c_str());
    const pugi::xml_node body = Child(Child(operation, kWsdlNs, "input"), kWsdlSoapNs, "body");
    // One operation of another shape refuses the whole description, even if the client would never
    // call it. A missing use counts as literal.
    if (style != "document" || std::string(body.attribute("use").as_string("literal")) != "literal") {
      throw TDescriptionGap{"method " + method + " is not document style with literal use"};
    }
    TSoapOperation& entry = description.operations[method];
    entry.soapAction = soapOperation.attribute("soapAction").value();
    // The SOAPAction comes from the binding, while the parameter names come from the port type's
    // operation of the same name.
    entry.parameterNames = RequestParameters(definitions, portType, method);
  }
  return description;
}

}  // namespace

bool ReadServiceDescription(const std::string& document, const std::string& serviceName,
                            TServiceDescription& description, std::string& reason) {
  pugi::xml_document xml;
  const TXMLLoadResult parsed = LoadBoundedXML(xml, document.data(), document.size());
  // Tested ahead of the general failure, so that the reason speaks of a refusal and not of bad
  // XML.
  if (parsed.tooDeep) {
    reason = "The EFSNet service description is refused: " + parsed.failure;
    return false;
  }
  if (!parsed) {
    reason = "The EFSNet service description is not XML: " + parsed.failure;
    return false;
  }
  try {
    // The assignment happens only after Read has returned, so a gap leaves the caller's earlier
    // description as it was.
    description = Read(xml.document_element(), serviceName);
    return true;
  } catch (const TDescriptionGap& gap) {
    reason = "The EFSNet service description is refused: " + gap.reason;
    return false;
  }
}

}  // namespace quorlen
