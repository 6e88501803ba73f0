/*
 * Builds the SOAP 1.1 request text for one method call and turns the HTTPS outcome back into a
 * TSoapReply. The reading tests the outcome in a fixed order, from the transfer down to the
 * integer result, and the first test that fails decides the description of the fault case.
 * Parameter texts go out as UTF-8, and outputs come back as Latin-1. Nothing is kept between
 * calls.
 */
#include "common/efsnet/efsnet_envelope.h"

#include <charconv>
#include <pugixml.hpp>
#include <sstream>

#include "common/base/bounded_xml.h"
#include "common/efsnet/efsnet_xml.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

using namespace efsnet_xml;

// A new TSoapReply already has its fault flag set, so the description is all that is filled in.
TSoapReply Fault(std::string description) {
  TSoapReply reply;
  reply.description = std::move(description);
  return reply;
}

// The whole trimmed text must be a number: "+12" gives 12, while "12a", a lone "+" and an empty
// text are refused. The plus sign is skipped by hand because from_chars does not take one. A
// number beyond 32 bits fails through the error code.
bool ParseInt32(const std::string& text, std::int32_t& value) {
  const std::string trimmed = Trim(text);
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && first != last;
}

}  // namespace

std::string BuildSoapRequest(const std::string& targetNamespace, const std::string& method,
                             const std::vector<TSoapValue>& parameters) {
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "utf-8";
  pugi::xml_node envelope = document.append_child("soap:Envelope");
  envelope.append_attribute("xmlns:soap") = kEnvelopeNs;
  pugi::xml_node call = envelope.append_child("soap:Body").append_child(method.c_str());
  call.append_attribute("xmlns") = targetNamespace.c_str();
  for (const TSoapValue& p : parameters) {
    pugi::xml_node child = call.append_child(p.name.c_str());
    // An empty value still leaves its empty element in the request, so the parameters keep their
    // count and order.
    if (!p.value.empty()) child.text() = Latin1ToUtf8(p.value).c_str();
  }
  std::ostringstream text;
  document.save(text, "", pugi::format_raw, pugi::encoding_utf8);
  return text.str();
}

TSoapReply ReadSoapReply(const THttpsResult& http, const std::string& targetNamespace,
                         const std::string& method) {
  if (!http.transferred) return Fault("No answer from the EFSNet service: " + http.error);
  pugi::xml_document document;
  // An output of blanks is a value: whitespace that is an element's only text is kept.
  const TXMLLoadResult parsed = LoadBoundedXML(document, http.body.data(), http.body.size(),
                                               pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (parsed.tooDeep) return Fault("The EFSNet service's answer is refused: " + parsed.failure);
  const pugi::xml_node body = Child(document.document_element(), kEnvelopeNs, "Body");
  const pugi::xml_node answer = FirstElement(body);
  // The fault is looked for before the status, because SOAP 1.1 sends faults with HTTP status 500.
  // With the status tested first, the service's own faultstring would be lost.
  if (Is(answer, kEnvelopeNs, "Fault")) {
    const std::string text = Utf8ToLatin1(TextOf(answer.child("faultstring")));
    return Fault(text.empty() ? "The EFSNet service answered a fault without a description" : text);
  }
  if (http.status != 200) {
    return Fault("The EFSNet service answered with HTTP status " + std::to_string(http.status));
  }
  if (!parsed) return Fault("The EFSNet service's answer is not XML (" + parsed.failure + ")");
  if (!Is(document.document_element(), kEnvelopeNs, "Envelope") || !body) {
    return Fault("The EFSNet service's answer is not a SOAP envelope");
  }
  if (!Is(answer, targetNamespace, method + "Response")) {
    return Fault("The EFSNet service's answer is not the answer to " + method);
  }
  const pugi::xml_node result = FirstElement(answer);
  TSoapReply reply;
  if (!Is(result, targetNamespace, method + "Result") || !ParseInt32(TextOf(result), reply.responseCode)) {
    return Fault("The EFSNet service's answer to " + method + " has no integer result");
  }
  // Outputs keep the order of the answer; comments and stray text between the elements are
  // skipped.
  for (pugi::xml_node output = result.next_sibling(); output; output = output.next_sibling()) {
    if (output.type() != pugi::node_element) continue;
    reply.outputs.push_back({NameOf(output).local, Utf8ToLatin1(TextOf(output))});
  }
  // The flag is cleared only here, after every test has passed.
  reply.fault = false;
  return reply;
}

}  // namespace quorlen
