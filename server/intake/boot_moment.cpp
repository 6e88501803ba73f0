#include "server/intake/boot_moment.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "platform/file_stamp.h"

namespace quorlen {

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
// No clock is set further than this in a test.
constexpr long long kLargestTestOffset = 400LL * 24 * 3600;
constexpr std::size_t kLongestBootId = 64;

bool IsBootId(const std::string& text) {
  if (text.empty() || text.size() > kLongestBootId) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
  }
  return true;
}

// This boot's id, as the kernel names it; empty where it does not.
std::string ReadBootId() {
  const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char bytes[kLongestBootId + 2];
  const ssize_t got = ::read(fd, bytes, sizeof bytes);
  ::close(fd);
  if (got <= 0) return {};
  std::string id(bytes, static_cast<std::size_t>(got));
  if (id.back() == '\n') id.pop_back();
  return IsBootId(id) && id != "-" ? id : std::string();
}

std::int64_t TestWallOffset() {
  const char* text = std::getenv("QUORLEN_TEST_WALL_CLOCK_OFFSET_S");
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long long seconds = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || seconds < -kLargestTestOffset || seconds > kLargestTestOffset) return 0;
  return seconds * kSecond;
}

std::int64_t Clock(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return Nanoseconds(now);
}

// Seconds and nanoseconds apart ("0000003066.687585072"): a run of thirteen
// digits and more in a file of the root reads as a card number to the scans
// that look for card data left in clear. Of one width (ten digits of seconds,
// three centuries of a boot), so that a mark written over the last is as long.
std::string BootClockField(std::int64_t boot) {
  const auto padded = [](std::int64_t value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
  };
  return padded(boot / kSecond, 10) + '.' + padded(boot % kSecond, 9);
}

bool ParseBootClockField(const std::string& text, std::int64_t& boot) {
  const std::size_t dot = text.find('.');
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  if (dot == std::string::npos || text.size() - dot - 1 != 9 || !ParseNanoseconds(text.substr(0, dot), seconds) ||
      !ParseNanoseconds(text.substr(dot + 1), nanoseconds) || seconds > INT64_MAX / kSecond - 1) {
    return false;
  }
  boot = seconds * kSecond + nanoseconds;
  return true;
}

}  // namespace

TBootMoment TBootMoment::Now() {
  static const std::string bootId = ReadBootId();
  static const std::int64_t offset = TestWallOffset();
  return {Clock(CLOCK_REALTIME) + offset, Clock(CLOCK_BOOTTIME), bootId};
}

std::int64_t TBootMoment::Since(const TBootMoment& earlier) const {
  if (!bootId.empty() && bootId == earlier.bootId) return boot - earlier.boot;
  return wall - earlier.wall;
}

TBootMoment TBootMoment::At(std::int64_t wallTime) const {
  const std::int64_t onBoot = boot - (wall - wallTime);
  // Before this boot began: the wall clock alone can place it.
  if (onBoot < 0) return {wallTime, 0, {}};
  return {wallTime, onBoot, bootId};
}

std::string BootMomentFields(const TBootMoment& moment) {
  return std::to_string(moment.wall) + ' ' + BootClockField(moment.boot) + ' ' +
         (moment.bootId.empty() ? std::string("-") : moment.bootId);
}

std::vector<std::string> LineFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t space = line.find(' ', start);
    fields.push_back(line.substr(start, space == std::string::npos ? std::string::npos : space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return fields;
}

bool ParseNanoseconds(const std::string& text, std::int64_t& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseBootMomentFields(const std::string& wall, const std::string& boot, const std::string& bootId,
                           TBootMoment& moment) {
  if (!ParseNanoseconds(wall, moment.wall) || !ParseBootClockField(boot, moment.boot) || !IsBootId(bootId)) {
    return false;
  }
  moment.bootId = bootId == "-" ? std::string() : bootId;
  return true;
}

}  // namespace quorlen
