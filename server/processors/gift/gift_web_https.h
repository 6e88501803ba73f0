#pragma once
// The HTTPS client of the gift-card processor's query interface: one GET per
// object, its answer body as lines, or one failure line in the answer's own
// layout. Certificates and host names are verified and only TLS 1.2 or newer
// is offered; the addresses, the CA bundle and the limits are keys of
// [IP SETTINGS] in "FZCOM.INI" (TGiftWebSettings).
#include <chrono>
#include <string>
#include <vector>

namespace quorlen {

struct TGiftWebSettings {
  std::string caBundle;     // CABUNDLE: PEM file of the CAs to trust; empty: the system's
  std::string testUrl;      // TESTURL: the address TestConnection asks
  std::string testAccount;  // TESTACCOUNT: the card TestConnection asks about
  std::chrono::seconds connectLimit{15};  // CONNECTTIMEOUT
  std::chrono::seconds readLimit{40};     // READTIMEOUT
};

// The keys of the "FZCOM.INI" this program reads; a missing key, or a limit
// that is not a whole number of seconds from 1 to 86400, gives the default.
TGiftWebSettings ReadGiftWebSettings();

class THTTPSDownload {
 public:
  THTTPSDownload();
  explicit THTTPSDownload(TGiftWebSettings settings);

  // One GET of `url`; true when an answer came (its lines replace `lines`).
  // Otherwise `lines` holds the one failure line and the result is false.
  bool HTTPSDownloadToList(const std::string& url, std::vector<std::string>& lines);
  // A balance inquiry of the test card at the test address; any answer counts.
  bool TestConnection();

  // After a failure: whether the request went out (the processor may have
  // seen it) or was stopped before (no connection, name, or TLS handshake).
  bool RequestSent() const { return requestSent_; }

  // The body split at CR LF, LF or CR; an empty body has no line.
  static std::vector<std::string> SplitLines(const std::string& body);

 private:
  TGiftWebSettings settings_;
  bool requestSent_ = false;
};

}  // namespace quorlen
