#pragma once
// The XML request document the terminal sends: the processing instruction
// <?XML VERSION="1"?>, the root "QVTRANSACTION" and in it one "TRANSACTION"
// holding one element per field, in the order the fields were added, an
// empty value included. The root joins the document only once the request
// is complete (AppendRoot). The server's XML request reader reads it.
#include <pugixml.hpp>

#include <string>

namespace quorlen {

class TXMLRequest {
 public:
  TXMLRequest();
  TXMLRequest(const TXMLRequest&) = delete;
  TXMLRequest& operator=(const TXMLRequest&) = delete;

  // A child of "TRANSACTION" with the value as its text.
  void AddField(const std::string& name, const std::string& value);
  // Attaches the root after the processing instruction; once only.
  void AppendRoot();
  // The document as XML text, on one line.
  std::string GetText() const;

 private:
  pugi::xml_document document_;
  // Holds the root until it is attached.
  pugi::xml_document rootHolder_;
  pugi::xml_node transaction_;
  pugi::xml_node lastField_;
  bool rootAppended_ = false;
};

}  // namespace quorlen
