/*
 * Streams an HTTPS answer from libcurl into a newly created local file and words the reason when
 * that fails. DownloadToFile passes its arguments to FetchIntoFile, which prepares the handle,
 * creates the file, runs the transfer and removes the file again unless all of it arrived with
 * status 200. Both libcurl callbacks work on a TTransferState on FetchIntoFile's stack, and
 * TransferFailure reads it afterwards to tell a passed size limit from a disk error.
 * UpdateFileLimits stands apart: it turns a size text into limits that a caller can pass in.
 */
#include "tools/maintenance/update_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/safe_file.h"

namespace quorlen {

namespace {

// Reaches both callbacks as a bare pointer. It owns neither the descriptor, which FetchIntoFile
// closes, nor the progress function, which must outlive the transfer.
struct TTransferState {
  int fd = -1;
  std::uint64_t written = 0;
  std::uint64_t maxBytes = 0;
  const TDownloadProgress* progress = nullptr;
  bool tooLarge = false;
};

// Any result other than the block's length makes libcurl stop with CURLE_WRITE_ERROR, so 0 stands
// for both a refused block and a failed write.
size_t WriteToFile(char* data, size_t size, size_t count, void* target) {
  auto& state = *static_cast<TTransferState*>(target);
  const size_t length = size * count;
  // Counts the bytes that really arrive, so the limit holds even when the server announces no
  // length. With maxBytes 1000 and 900 written, a block of 200 is refused whole.
  if (state.maxBytes != 0 && state.written + length > state.maxBytes) {
    state.tooLarge = true;
    return 0;
  }
  size_t done = 0;
  while (done < length) {
    // A write may take only part of the block; the loop goes on with the rest.
    const ssize_t n = ::write(state.fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    done += static_cast<size_t>(n);
  }
  state.written += length;
  return length;
}

int OnTransferInfo(void* target, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t) {
  const auto& state = *static_cast<TTransferState*>(target);
  const auto total = static_cast<std::uint64_t>(downloadTotal > 0 ? downloadTotal : 0);
  const auto now = static_cast<std::uint64_t>(downloaded > 0 ? downloaded : 0);
  // A result of 1 ends the transfer with CURLE_ABORTED_BY_CALLBACK.
  return (*state.progress)(now, total) ? 0 : 1;
}

// What ended a transfer that did not bring a whole answer with status 200.
std::string TransferFailure(CURLcode code, const char* errorText, long status, const TTransferState& state) {
  // Must come before the write error: a block refused by WriteToFile also arrives here as
  // CURLE_WRITE_ERROR, and only tooLarge tells it from a disk fault.
  if (code == CURLE_FILESIZE_EXCEEDED || state.tooLarge) {
    return "the file is larger than the " + std::to_string(state.maxBytes) + " bytes allowed";
  }
  if (code == CURLE_WRITE_ERROR) return "the file could not be written to the disk";
  if (code == CURLE_ABORTED_BY_CALLBACK) return "the transfer was cancelled";
  if (code != CURLE_OK) return errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(code));
  return "the server answered with HTTP status " + std::to_string(status);
}

bool FetchIntoFile(const std::string& url, const std::string& path, const TEfsNetTransport& transport,
              const TDownloadLimits& limits, const TDownloadProgress& progress, std::string& failure) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    failure = "the transfer could not be set up";
    return false;
  }
  TTransferState state;
  state.maxBytes = limits.maxBytes;
  state.progress = &progress;
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  failure = SetVerifiedHttps(c, url, transport, errorText);
  if (!failure.empty()) return false;
  // Created only after the handle is ready, so a failed set-up leaves no file. When creation
  // itself fails, the return comes before the unlink below, and a file already at this path stays.
  state.fd = CreateFileExclusive(path, TFileMode{0600});
  if (state.fd < 0) {
    failure = "the file " + path + " could not be created: " + std::strerror(errno);
    return false;
  }

  // Zero is also libcurl's value for no time limit, so it needs no test.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(limits.total).count()));
  if (limits.maxBytes != 0) {
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  }
  if (limits.floorBytesPerSecond != 0) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, limits.floorBytesPerSecond);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.floorTime.count()));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteToFile);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &state);
  // An empty std::function would throw when called, so the callback is installed only when there
  // is one.
  if (progress) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &state);
  }
  const CURLcode code = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Some write errors are reported only at close, so its result counts towards success.
  const bool closed = ::close(state.fd) == 0;
  const bool ok = code == CURLE_OK && status == 200 && closed;
  if (!ok) {
    failure = code == CURLE_OK && status == 200 ? "the file could not be written to the disk"
                                                : TransferFailure(code, errorText, status, state);
    ::unlink(path.c_str());
  }
  return ok;
}

}  // namespace

TDownloadLimits UpdateFileLimits(const std::string& sizeText) {
  TDownloadLimits limits = kUpdateFileLimits;
  limits.maxBytes = kUpdateFileCeiling;
  std::size_t at = 0;
  while (at < sizeText.size() && sizeText[at] == ' ') ++at;
  std::uint64_t whole = 0;
  std::uint64_t tenths = 0;
  bool digits = false;
  for (; at < sizeText.size() && sizeText[at] >= '0' && sizeText[at] <= '9'; ++at) {
    // Tested before each multiplication, so the number stays far below the 64-bit limit however
    // many digits follow.
    if (whole > kUpdateFileCeiling) return limits;
    whole = whole * 10 + static_cast<std::uint64_t>(sizeText[at] - '0');
    digits = true;
  }
  if (at < sizeText.size() && (sizeText[at] == '.' || sizeText[at] == ',')) {
    ++at;
    if (at < sizeText.size() && sizeText[at] >= '0' && sizeText[at] <= '9') {
      // The first decimal plus one covers the digits skipped after it: "1.25" gives 3 tenths.
      tenths = static_cast<std::uint64_t>(sizeText[at] - '0') + 1;  // rounded up
      digits = true;
    }
    while (at < sizeText.size() && sizeText[at] >= '0' && sizeText[at] <= '9') ++at;
  }
  if (!digits) return limits;
  while (at < sizeText.size() && sizeText[at] == ' ') ++at;
  // Clearing bit 0x20 turns a small letter into its capital. Only the first letter counts, so "KB"
  // and "k" are the same.
  const char unit = at < sizeText.size() ? static_cast<char>(sizeText[at] & ~0x20) : 'B';
  const std::uint64_t scale = unit == 'K' ? 1024ULL : unit == 'M' ? 1024ULL * 1024 : unit == 'G' ? 1024ULL * 1024 * 1024 : 1;
  if (whole > kUpdateFileCeiling / scale) return limits;
  // "1.2 MB" gives 1048576 + 314572 + 1048576 = 2411724 bytes: the whole part, three tenths and
  // one spare unit.
  const std::uint64_t stated = whole * scale + tenths * scale / 10 + (scale > 1 ? scale : 0);
  limits.maxBytes = std::min(stated, kUpdateFileCeiling);
  return limits;
}

bool DownloadToFile(const std::string& url, const std::string& path, const TEfsNetTransport& transport,
                    const TDownloadLimits& limits, const TDownloadProgress& progress, std::string* failure) {
  std::string reason;
  const bool ok = FetchIntoFile(url, path, transport, limits, progress, reason);
  if (!ok && failure != nullptr) *failure = reason;
  return ok;
}

}  // namespace quorlen
