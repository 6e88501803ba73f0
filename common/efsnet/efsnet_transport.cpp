/*
 * Carries HTTPS requests through libcurl, with limits read from the SETUP section of an ini file.
 * A transfer makes its own handle, has SetVerifiedHttps apply the address, TLS and connection
 * settings, collects the answer up to a limit, and then works out whether the request may have
 * reached the peer. That last result matters when a call fails, since the service may have acted
 * on it. Transfers share only libcurl's global setup, which is done once.
 */
#include "common/efsnet/efsnet_transport.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "common/settings/concord_ini.h"
#include "platform/ascii_text.h"
#include "platform/ini_file.h"
#include "platform/log_batch.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kSetupSection = "SETUP";

// Several threads may come here first at the same time; call_once lets one do the setup while the
// others wait for it.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The body as it comes, up to its limit.
struct TBody {
  // Refers to the result's own body, so the text grows in place and a TBody must not outlive that
  // result.
  std::string& text;
  std::size_t limit;
  bool tooLong = false;
};

// libcurl calls this once for each piece of the answer, so the limit has to be checked against
// what is already held.
size_t Collect(char* data, size_t size, size_t count, void* target) {
  TBody& body = *static_cast<TBody*>(target);
  const std::size_t n = size * count;
  // The text never grows past the limit, so the subtraction cannot wrap. With a limit of 1024 and
  // 1000 bytes held, a piece of 24 fits and one of 25 is refused.
  if (n > body.limit - body.text.size()) {
    // Returning less than given ends the transfer.
    body.tooLong = true;
    return 0;
  }
  body.text.append(data, n);
  return n;
}

// The failures that end a transfer before its request is written: the
// address, the name, the connection, and the TLS handshake with its
// verification. Nothing of the request has reached the peer then.
constexpr CURLcode kBeforeTheRequest[] = {
    CURLE_UNSUPPORTED_PROTOCOL,  CURLE_FAILED_INIT,           CURLE_URL_MALFORMAT,
    CURLE_NOT_BUILT_IN,          CURLE_COULDNT_RESOLVE_PROXY, CURLE_COULDNT_RESOLVE_HOST,
    CURLE_COULDNT_CONNECT,       CURLE_SSL_CONNECT_ERROR,     CURLE_PEER_FAILED_VERIFICATION,
    CURLE_SSL_ENGINE_NOTFOUND,   CURLE_SSL_ENGINE_SETFAILED,  CURLE_SSL_CERTPROBLEM,
    CURLE_SSL_CIPHER,            CURLE_SSL_ENGINE_INITFAILED, CURLE_SSL_CACERT_BADFILE,
    CURLE_SSL_CRL_BADFILE,       CURLE_SSL_PINNEDPUBKEYNOTMATCH, CURLE_SSL_INVALIDCERTSTATUS,
    CURLE_SSL_ISSUER_ERROR,      CURLE_USE_SSL_FAILED,
};

constexpr long long kSmallestAnswerLimit = 1024;
constexpr long long kLargestAnswerLimit = 1024LL * 1024 * 1024;

// A parsed address; every part is empty when it does not parse.
class TCurlUrl {
 public:
  explicit TCurlUrl(const std::string& location) {
    // No flags are given, so libcurl does not guess a scheme: a plain file path does not parse.
    valid_ = url_ && curl_url_set(url_.get(), CURLUPART_URL, location.c_str(), 0) == CURLUE_OK;
  }
  std::string Part(CURLUPart part) const {
    char* text = nullptr;
    if (!valid_ || curl_url_get(url_.get(), part, &text, 0) != CURLUE_OK) return {};
    // The text belongs to libcurl and is copied before curl_free releases it.
    std::string value(text);
    curl_free(text);
    return value;
  }

 private:
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url_{curl_url(), &curl_url_cleanup};
  bool valid_ = false;
};

}  // namespace

std::chrono::seconds ReadTransportLimit(const TMemIniFile& ini, const char* section, const char* key,
                                        std::chrono::seconds fallback) {
  const long long seconds = ini.ReadInteger(section, key, fallback.count());
  // Accepts 1 second to one day; 0 or 90000 gives the fallback. A zero must not pass, because
  // libcurl takes a zero CURLOPT_TIMEOUT_MS as no limit at all.
  return seconds > 0 && seconds <= 86400 ? std::chrono::seconds(seconds) : fallback;
}

TEfsNetTransport ReadEfsNetTransport() {
  const TConcordINI settings;
  const TMemIniFile ini(MapPath(settings.FileName()));
  TEfsNetTransport transport;
  transport.caBundle = ini.ReadString(kSetupSection, "CABUNDLE", "");
  // Each limit passes its own present value as the fallback, so a refused setting keeps the
  // default of TEfsNetTransport.
  transport.connectLimit = ReadTransportLimit(ini, kSetupSection, "CONNECTTIMEOUT", transport.connectLimit);
  transport.callLimit = ReadTransportLimit(ini, kSetupSection, "CALLTIMEOUT", transport.callLimit);
  transport.fileLimit = ReadTransportLimit(ini, kSetupSection, "FILETIMEOUT", transport.fileLimit);
  const long long answerLimit =
      ini.ReadInteger(kSetupSection, "ANSWERLIMIT", static_cast<long long>(transport.answerLimit));
  // A value out of range is ignored, not moved to the nearest bound: 1000 leaves the default in
  // place, while 1024 is taken.
  if (answerLimit >= kSmallestAnswerLimit && answerLimit <= kLargestAnswerLimit) {
    transport.answerLimit = static_cast<std::size_t>(answerLimit);
  }
  return transport;
}

// Returns an empty text when the handle is ready, or else the reason, and then the transfer must
// not be started. libcurl keeps the errorText pointer, so that buffer needs CURL_ERROR_SIZE bytes
// and must last as long as the handle uses it.
std::string SetVerifiedHttps(CURL* c, const std::string& url, const TEfsNetTransport& transport, char* errorText) {
  InitCurlOnce();
  // The library keeps its own copies of the texts.
  const std::string caBundle = transport.caBundle.empty() ? std::string() : MapPath(transport.caBundle);
  std::string pem;
  std::string problem;
  // A bundle that is named but cannot be read ends the setup. Going on would verify the peer
  // against libcurl's default authorities instead of the chosen ones.
  if (!caBundle.empty() && !ReadRegularFile(caBundle, kMaxCaBundleBytes, pem, problem)) {
    return "The CA bundle " + caBundle + " cannot be used: " + problem;
  }
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // A redirect comes back as its 3xx status, so the request body with the store's credentials is
  // not sent on to another address.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // This is the lowest version allowed; a newer one can still be agreed.
  curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes libcurl require that the certificate names the host.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caBundle.empty()) {
    // The copy flag is needed because pem ends with this function, before the transfer runs.
    curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    // Clears the built-in file and directory, so that only the authorities in the bundle count.
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::chrono::milliseconds(transport.connectLimit).count()));
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  return {};
}

// Answers true when in doubt: a code outside the list, such as CURLE_RECV_ERROR, counts as
// possibly sent. A timeout with a pretransfer time of 0 gives false, and one with 350000 gives
// true.
bool RequestMayHaveGone(CURLcode code, long requestSize, long long pretransferMicroseconds) {
  if (code == CURLE_OK || requestSize > 0) return true;
  for (const CURLcode before : kBeforeTheRequest) {
    if (code == before) return false;
  }
  // The time limit ran out while the connection or its handshake was still
  // being made: the transfer never came to its request.
  return !(code == CURLE_OPERATION_TIMEDOUT && pretransferMicroseconds == 0);
}

// A null body makes a GET, while any other body, even an empty one, makes a POST. The limit covers
// the whole transfer, connecting included.
THttpsResult HttpsTransfer(const std::string& url, const std::string* body,
                           const std::vector<std::string>& headers, const TEfsNetTransport& transport,
                           std::chrono::seconds limit) {
  // The host may take its time: the lines that led to the call first.
  TLogLineBatch::Flush();
  InitCurlOnce();
  THttpsResult result;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    result.error = "The HTTPS transfer could not be set up";
    return result;
  }
  curl_slist* headerList = nullptr;
  for (const std::string& h : headers) headerList = curl_slist_append(headerList, h.c_str());
  // libcurl does not copy the header list, so the guard keeps it until the transfer is over and
  // frees it on every return.
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerGuard(headerList,
                                                                                &curl_slist_free_all);
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  if (std::string problem = SetVerifiedHttps(c, url, transport, errorText); !problem.empty()) {
    result.error = problem;
    return result;
  }
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(limit).count()));
  TBody collected{result.body, transport.answerLimit};
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &collected);
  // An answer that announces its size is refused before any of it is read.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transport.answerLimit));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList);
  if (body != nullptr) {
    // libcurl reads the caller's bytes in place, so the body must stay unchanged until
    // curl_easy_perform returns.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  const CURLcode code = curl_easy_perform(c);
  long requestSize = 0;
  curl_off_t pretransfer = 0;
  // Asked before the failure branch, because requestSent has to be right for failed transfers too.
  curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &requestSize);
  curl_easy_getinfo(c, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  result.requestSent = RequestMayHaveGone(code, requestSize, pretransfer);
  if (code != CURLE_OK) {
    // The two tests cover an answer that Collect cut off and one whose announced size was already
    // too large.
    if (collected.tooLong || code == CURLE_FILESIZE_EXCEEDED) {
      result.error = "The answer is longer than " + std::to_string(transport.answerLimit) + " bytes and was refused";
    } else {
      result.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    }
    // Drops the part of an answer that came before the failure, so no caller can take it for a
    // whole one.
    result.body.clear();
    return result;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  // Means only that an answer arrived: a status of 500 counts too, and ReadSoapReply then looks
  // for the fault in its body.
  result.transferred = true;
  return result;
}

bool IsHttpsAddress(const std::string& location) {
  const TCurlUrl url(location);
  // The scheme is compared in lower case, so "HTTPS" passes. A location that does not parse has
  // empty parts and gives false.
  return LowerCase(url.Part(CURLUPART_SCHEME)) == "https" && !url.Part(CURLUPART_HOST).empty();
}

std::string AddressHost(const std::string& location) {
  return LowerCase(TCurlUrl(location).Part(CURLUPART_HOST));
}

}  // namespace quorlen
