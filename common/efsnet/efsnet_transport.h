#pragma once
// How the EFSNet link reaches the service: HTTPS only, the certificate and the
// host name verified, TLS 1.2 or newer, no redirects, and every transfer
// bounded in time. The limits and a private CA bundle are keys of [SETUP] in
// "Concord.ini" (see efsnet-soap.md).
#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace quorlen {

class TMemIniFile;

// The largest answer of the EFSNet service or result file taken (ANSWERLIMIT
// of [SETUP], in bytes), and of the gift web interface, whose answers are
// short lines.
inline constexpr std::size_t kEfsNetAnswerLimit = 8 * 1024 * 1024;
inline constexpr std::size_t kGiftWebAnswerLimit = 64 * 1024;

struct TEfsNetTransport {
  std::string caBundle;  // PEM file of the CAs to trust; empty: the system's
  std::chrono::seconds connectLimit{15};
  std::chrono::seconds callLimit{60};  // a whole call or description fetch
  std::chrono::seconds fileLimit{30};  // each fetch of a query's result file
  // An answer longer than this is stopped where it passes the limit and the
  // transfer fails: memory stays bounded whatever a peer sends.
  std::size_t answerLimit = kEfsNetAnswerLimit;
};

// The transport keys of the "Concord.ini" this program reads; a missing key,
// a time limit that is not a whole number of seconds from 1 to 86400, or an
// answer limit that is not a number of bytes from 1024 to 1 GiB, gives the default.
TEfsNetTransport ReadEfsNetTransport();
// A limit key of a transport's settings: whole seconds from 1 to 86400, else `fallback`.
std::chrono::seconds ReadTransportLimit(const TMemIniFile& ini, const char* section, const char* key,
                                        std::chrono::seconds fallback);

struct THttpsResult {
  bool transferred = false;  // an HTTP answer came; else `error` says why not
  bool requestSent = false;  // the request may have reached the peer (RequestMayHaveGone)
  long status = 0;
  std::string body;
  std::string error;
};

// The options every transfer shares: the address, HTTPS only, no redirects,
// certificate and host name verified, TLS 1.2 or newer, the CA bundle, the
// connect limit and `errorText` (CURL_ERROR_SIZE bytes) for the failure's text.
// The CA bundle is read here, never opened by the library, so a FIFO or a
// device in its place is refused at once: the reason, "" when all is set.
[[nodiscard]] std::string SetVerifiedHttps(CURL* c, const std::string& url, const TEfsNetTransport& transport,
                                           char* errorText);

// Whether a transfer that ended with `code` may have carried its request to
// the peer, from what libcurl reports: any of it written (`requestSize`), or
// a failure after the connection was ready. False only for a failure of the
// address, the name, the connection or the TLS handshake before any byte of
// the request, or a time limit that ran out before the connection was ready
// (`pretransferMicroseconds` 0): such a request is not sent.
bool RequestMayHaveGone(CURLcode code, long requestSize, long long pretransferMicroseconds);

// A GET, or a POST when `body` is given, with these extra header lines.
THttpsResult HttpsTransfer(const std::string& url, const std::string* body,
                           const std::vector<std::string>& headers, const TEfsNetTransport& transport,
                           std::chrono::seconds limit);

// True for an address whose scheme is https, in any case.
bool IsHttpsAddress(const std::string& location);
// The host of an address, lower case; empty when it has none.
std::string AddressHost(const std::string& location);

}  // namespace quorlen
