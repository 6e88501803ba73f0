#pragma once
// What the client takes from the EFSNet service description (WSDL 1.1, a SOAP
// 1.1 binding of document style and literal use in the wrapped form; see
// efsnet-soap.md): the target namespace, the endpoint, and per method its
// SOAPAction and the ordered names of its request element's children.
#include <map>
#include <string>
#include <vector>

namespace quorlen {

struct TSoapOperation {
  std::string soapAction;
  std::vector<std::string> parameterNames;  // in SOAP order
};

struct TServiceDescription {
  std::string targetNamespace;
  std::string endpoint;
  std::map<std::string, TSoapOperation> operations;  // by method name, as written
};

// Reads the description of the service named `serviceName`. False, with the
// reason, when the document is not XML or not in the shape the client knows.
[[nodiscard]] bool ReadServiceDescription(const std::string& document, const std::string& serviceName,
                                          TServiceDescription& description, std::string& reason);

}  // namespace quorlen
