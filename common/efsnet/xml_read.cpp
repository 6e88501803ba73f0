/*
 * Fetches an XML file over HTTPS, or takes XML as text, and hands out its rows as Latin-1 strings.
 * Load checks the location, then repeats TryLoad with waits between until the document parses, the
 * tries run out or the file is refused for its depth. Both ways in begin with Reset and leave
 * their outcome in LoadFailed and reason_. The row readers work on document_, which is emptied
 * after a failure, so they then find no rows.
 */
#include "common/efsnet/xml_read.h"

#include <thread>

#include "common/base/bounded_xml.h"
#include "common/efsnet/efsnet_concord.h"
#include "common/efsnet/efsnet_xml.h"
#include "platform/ascii_text.h"
#include "platform/log_batch.h"

namespace quorlen {

namespace {

constexpr std::chrono::milliseconds kFirstWait{500};
constexpr std::chrono::milliseconds kRetryWait{1000};

std::string ResultFileFailure(const TXMLLoadResult& parsed) {
  return parsed.tooDeep ? "The result file is refused: " + parsed.failure : parsed.failure;
}

}  // namespace

// The default wait flushes the batched log lines first, so they are not held back while the thread
// sleeps.
TXMLRead::TXMLRead(TConcord* owner)
    : Owner(owner), Wait([](std::chrono::milliseconds wait) {
        TLogLineBatch::Flush();
        std::this_thread::sleep_for(wait);
      }) {}

TXMLRead::~TXMLRead() = default;

void TXMLRead::Reset() {
  LoadFailed = false;
  location_.clear();
  reason_.clear();
  document_.reset();
  loaded_ = false;
  refused_ = false;
}

// Gives the reason a location may not be fetched, or an empty string. AddressHost answers in lower
// case, so AllowedHost is lowered too before the two are compared.
std::string TXMLRead::Refusal(const std::string& location) const {
  if (!IsHttpsAddress(location)) return "The result file location is not an https address";
  if (AllowedHost.empty() || AddressHost(location) != LowerCase(AllowedHost)) {
    return "The result file location is not on the EFSNet service's host";
  }
  return {};
}

bool TXMLRead::TryLoad() {
  const THttpsResult fetched = HttpsTransfer(location_, nullptr, {}, Transport, Transport.fileLimit);
  if (!fetched.transferred) {
    reason_ = fetched.error;
    return false;
  }
  if (fetched.status != 200) {
    reason_ = "The result file was answered with HTTP status " + std::to_string(fetched.status);
    return false;
  }
  const TXMLLoadResult parsed = LoadBoundedXML(document_, fetched.body.data(), fetched.body.size());
  if (!parsed) {
    reason_ = ResultFileFailure(parsed);
    // A file that is there but nested too deep will not mend by waiting.
    refused_ = parsed.tooDeep;
    return false;
  }
  reason_.clear();
  return true;
}

bool TXMLRead::Load(const std::string& location) {
  Reset();
  location_ = location;
  if (std::string refusal = Refusal(location); !refusal.empty()) {
    reason_ = std::move(refusal);
    LoadFailed = true;
    return false;
  }
  Wait(kFirstWait);
  // With 45 tries the waits alone add up to 500 + 45 * 1000 ms = 45.5 s, and each fetch may add up
  // to its own limit. A refused file leaves the loop without a further wait, yet still sets the
  // owner's code below.
  for (int attempt = 0; attempt < MaxLoadAttempts && !loaded_ && !refused_; ++attempt) {
    loaded_ = TryLoad();
    if (!loaded_ && !refused_) Wait(kRetryWait);
  }
  if (!loaded_) {
    document_.reset();
    if (Owner != nullptr) Owner->ResponseCode = TConcord::kResponseTimedOut;
  }
  LoadFailed = !loaded_;
  return loaded_;
}

bool TXMLRead::LoadXML(const std::string& text) {
  Reset();
  const TXMLLoadResult parsed = LoadBoundedXML(document_, text.data(), text.size());
  loaded_ = static_cast<bool>(parsed);
  if (!loaded_) {
    reason_ = ResultFileFailure(parsed);
    document_.reset();
  }
  LoadFailed = !loaded_;
  return loaded_;
}

int TXMLRead::GetChildCount() const {
  const pugi::xml_node root = document_.document_element();
  int count = 0;
  for (auto it = root.begin(); it != root.end(); ++it) ++count;
  return count;
}

// The index counts the same nodes as GetChildCount, and reaching a row walks its siblings from the
// first. Reading many rows is cheaper through GetRowTexts.
std::string TXMLRead::GetNodeText(int index, const std::string& query) {
  LoadFailed = false;
  if (index < 0 || index >= GetChildCount()) return {};
  pugi::xml_node row = document_.document_element().first_child();
  for (int i = 0; i < index; ++i) row = row.next_sibling();
  try {
    const pugi::xpath_node selected = row.select_node(query.c_str());
    // An attribute is tested first because node() is empty when the expression selected an
    // attribute.
    if (selected.attribute()) return efsnet_xml::Utf8ToLatin1(selected.attribute().value());
    if (!selected.node()) return {};
    return efsnet_xml::Utf8ToLatin1(efsnet_xml::TextOf(selected.node()));
  } catch (const pugi::xpath_exception&) {
    return {};
  }
}

std::vector<std::vector<std::string>> TXMLRead::GetRowTexts(const std::vector<std::string>& names) const {
  std::vector<std::vector<std::string>> rows;
  for (const pugi::xml_node row : document_.document_element().children()) {
    std::vector<std::string>& texts = rows.emplace_back();
    texts.reserve(names.size());
    for (const std::string& name : names) {
      // The name is compared as written in the file, prefix included. A missing element still adds
      // an empty text, so each column keeps the position of its name.
      const pugi::xml_node element = row.child(name.c_str());
      texts.push_back(element ? efsnet_xml::Utf8ToLatin1(efsnet_xml::TextOf(element)) : std::string());
    }
  }
  return rows;
}

}  // namespace quorlen
