/*
 * Fetches a URL over HTTPS and hands back either the lines of the answer or one failure line, so a
 * caller can parse both in the same way. The settings are read once at construction and serve each
 * request of the object. HTTPSDownloadToList runs the transfer, SplitLines cuts its body, and
 * FailureMessage prepares the error text when no usable answer came. RequestSent tells about the
 * latest request, so it has to be asked before the next one starts.
 */
#include "server/processors/gift/gift_web_https.h"

#include <exception>
#include <utility>

#include "common/base/qv_constants.h"
#include "common/crypto/key_material.h"
#include "common/efsnet/efsnet_transport.h"
#include "common/settings/gift_ini.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kSection = "IP SETTINGS";
constexpr const char* kTestAccount = "7000000000000000";
// Field 0 is "-1000"; TFZWebResponse drops the '-' and finds the text of code "1000".
constexpr const char* kFailurePrefix = "-1000|Error connecting to processor (";

// The message on one line, without the query: it may hold the card and the access value.
std::string FailureMessage(std::string message, const std::string& url) {
  const std::string::size_type mark = url.find('?');
  if (mark != std::string::npos) {
    const std::string query = url.substr(mark);
    // The search resumes at the same place, because erasing moved the rest of the message there.
    // The query holds at least its '?', so each pass shortens the message and the loop ends.
    for (auto at = message.find(query); at != std::string::npos; at = message.find(query, at)) {
      message.erase(at, query.size());
    }
  }
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return message;
}

}  // namespace

TGiftWebSettings ReadGiftWebSettings() {
  const TGiftIni gift;
  const TMemIniFile ini(MapPath(gift.FileName()));
  TGiftWebSettings settings;
  settings.caBundle = ini.ReadString(kSection, "CABUNDLE", "");
  settings.testUrl = ini.ReadString(kSection, "TESTURL", GiftWebUrl);
  settings.testAccount = ini.ReadString(kSection, "TESTACCOUNT", kTestAccount);
  settings.connectLimit = ReadTransportLimit(ini, kSection, "CONNECTTIMEOUT", settings.connectLimit);
  settings.readLimit = ReadTransportLimit(ini, kSection, "READTIMEOUT", settings.readLimit);
  return settings;
}

THTTPSDownload::THTTPSDownload() : THTTPSDownload(ReadGiftWebSettings()) {}

THTTPSDownload::THTTPSDownload(TGiftWebSettings settings) : settings_(std::move(settings)) {}

std::vector<std::string> THTTPSDownload::SplitLines(const std::string& body) {
  std::vector<std::string> lines;
  std::string line;
  for (std::string::size_type i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '\r' || c == '\n') {
      // A moved-from string has no specified content, hence the clear that follows.
      lines.push_back(std::move(line));
      line.clear();
      // CR LF is one line end, while two in a row keep the empty line between them: "a\r\n\r\nb"
      // gives "a", "" and "b".
      if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // A last line without a line end is kept; a body that ends with a line end gets no extra empty
  // line.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

bool THTTPSDownload::HTTPSDownloadToList(const std::string& url, std::vector<std::string>& lines) {
  lines.clear();
  // Reset first, so that a transfer that throws does not leave the flag of an earlier request.
  requestSent_ = false;
  std::string message;
  try {
    TEfsNetTransport transport;
    transport.caBundle = settings_.caBundle;
    transport.connectLimit = settings_.connectLimit;
    transport.answerLimit = kGiftWebAnswerLimit;
    const THttpsResult result = HttpsTransfer(url, nullptr, {}, transport, settings_.readLimit);
    requestSent_ = result.requestSent;
    // A status of 400 or more is a failure even though a body may have come: 404 gives the message
    // "HTTP status 404".
    if (result.transferred && result.status < 400) {
      lines = SplitLines(result.body);
      return true;
    }
    message = result.transferred ? "HTTP status " + std::to_string(result.status) : result.error;
  } catch (const std::exception& e) {
    message = e.what();
  }
  lines.push_back(kFailurePrefix + FailureMessage(message, url) + ")");
  return false;
}

bool THTTPSDownload::TestConnection() {
  // The values are fixed texts that need no encoding.
  const std::string url = settings_.testUrl + "?OPCODE=QINQ&ACT=" + settings_.testAccount +
                          "&CID=ALLORV&HCT=0&HLI=0&SID=0&STR=QV&PAS=" + GiftWebAccessValue();
  std::vector<std::string> lines;
  // The lines are not looked at, so an answer that declines the inquiry also gives true.
  return HTTPSDownloadToList(url, lines);
}

}  // namespace quorlen
