#pragma once
// One file of the update web server fetched into a local file over verified
// HTTPS (the EFSNet client's transport, common/efsnet), within limits of
// time, size or speed.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "common/efsnet/efsnet_transport.h"

namespace quorlen {

struct TDownloadLimits {
  std::chrono::seconds total{0};      // the whole transfer; 0: none
  std::uint64_t maxBytes = 0;         // 0: none
  long floorBytesPerSecond = 0;       // slower than this for `floorTime` fails; 0: no floor
  std::chrono::seconds floorTime{0};
};

// The short files (definition file, signature) end within their time and size;
// an update file may take as long as it keeps moving.
inline constexpr TDownloadLimits kShortFileLimits{std::chrono::seconds(60), 1024 * 1024, 0, std::chrono::seconds(0)};
inline constexpr TDownloadLimits kUpdateFileLimits{std::chrono::seconds(0), 0, 100, std::chrono::seconds(60)};

// No update file is taken beyond this, whatever its definition says.
inline constexpr std::uint64_t kUpdateFileCeiling = 1024ULL * 1024 * 1024;

// The limits of an update file whose definition gives `sizeText` (FILEn_SIZE,
// a free text such as "1048576", "850 KB" or "1.2 MB"): its size, with one
// unit to spare for a rounded figure, never above the ceiling; the ceiling
// when the text states no size.
TDownloadLimits UpdateFileLimits(const std::string& sizeText);

// Called as bytes arrive (total 0 while the server has given none); false
// stops the transfer.
using TDownloadProgress = std::function<bool(std::uint64_t received, std::uint64_t total)>;

// Creates `path` (it must not exist; mode 0600) and fills it with the answer
// of a GET of `url`. True only for a whole answer with status 200; otherwise
// the file is removed and, when `failure` is given, it says why in words a
// user can act on (the transfer library's own text, the status the server
// answered, the limit passed, the file that could not be created).
[[nodiscard]] bool DownloadToFile(const std::string& url, const std::string& path, const TEfsNetTransport& transport,
                                  const TDownloadLimits& limits, const TDownloadProgress& progress = {},
                                  std::string* failure = nullptr);

}  // namespace quorlen
