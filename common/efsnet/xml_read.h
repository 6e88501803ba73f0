#pragma once
// TXMLRead, the reader of the EFSNet query methods' result files. The service
// answers a query with the location of an XML file; the reader loads it,
// trying again every second while it is not there yet, and the report classes
// walk it row by row: a row is a child of the root element, a field the text
// of a node below it. A failing document call counts as "go on": a load as
// unsuccessful, a selection as finding nothing.
#include <chrono>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "common/efsnet/efsnet_transport.h"

namespace quorlen {

class TConcord;

class TXMLRead {
 public:
  explicit TXMLRead(TConcord* owner);
  virtual ~TXMLRead();
  TXMLRead(const TXMLRead&) = delete;
  TXMLRead& operator=(const TXMLRead&) = delete;

  // Resets, waits 500 ms, then tries up to MaxLoadAttempts times, waiting
  // 1000 ms after each unsuccessful try (the last included). When none
  // succeeded the owner's response code becomes 11001. A location that may
  // not be fetched is refused at once, without a try and without the code.
  virtual bool Load(const std::string& location);
  virtual bool LoadXML(const std::string& text);
  // Forgets the document, the location, the failure and its reason.
  virtual void Reset();

  // Children of the root element; 0 without a document.
  int GetChildCount() const;
  // The text of the node that `query` (an XPath expression) selects below
  // child number `index` of the root element; empty when nothing matches.
  std::string GetNodeText(int index, const std::string& query);
  // For every child of the root element, the texts of its first elements of
  // the given names (empty for a missing one), in one pass over the document.
  std::vector<std::vector<std::string>> GetRowTexts(const std::vector<std::string>& names) const;
  // Why the last load or parse failed: the parser's description with its
  // offset, the transfer's error, or the refusal of the location.
  std::string GetParseErrorReason() const { return reason_; }

  int MaxLoadAttempts = 45;
  TConcord* const Owner;
  bool LoadFailed = false;

  // What a load may fetch: https on this host only (set by the owner when it
  // connects); nothing while it is empty.
  std::string AllowedHost;
  TEfsNetTransport Transport;
  // The waits between tries; tests replace it.
  std::function<void(std::chrono::milliseconds)> Wait;

 private:
  bool TryLoad();
  std::string Refusal(const std::string& location) const;

  pugi::xml_document document_;
  bool loaded_ = false;
  bool refused_ = false;
  std::string location_;
  std::string reason_;
};

}  // namespace quorlen
