#include "common/submission/xml_request.h"

#include <sstream>

namespace quorlen {

TXMLRequest::TXMLRequest() {
  pugi::xml_node instruction = document_.append_child(pugi::node_pi);
  instruction.set_name("XML");
  instruction.set_value("VERSION=\"1\"");
  transaction_ = rootHolder_.append_child("QVTRANSACTION").append_child("TRANSACTION");
}

void TXMLRequest::AddField(const std::string& name, const std::string& value) {
  lastField_ = transaction_.append_child(name.c_str());
  // An empty text node keeps the element written out in full, "<CLERK></CLERK>".
  lastField_.append_child(pugi::node_pcdata).set_value(value.c_str());
}

void TXMLRequest::AppendRoot() {
  if (rootAppended_) return;
  const pugi::xml_node root = document_.append_copy(rootHolder_.first_child());
  transaction_ = root.first_child();
  lastField_ = transaction_.last_child();
  rootHolder_.reset();
  rootAppended_ = true;
}

std::string TXMLRequest::GetText() const {
  std::ostringstream text;
  // The instruction above stands where a declaration would: none is added.
  document_.save(text, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return text.str();
}

}  // namespace quorlen
