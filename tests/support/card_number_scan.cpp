#include "tests/support/card_number_scan.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <tuple>
#include <utility>

#include "platform/system_root.h"

namespace quorlen::testing {

namespace {

namespace fs = std::filesystem;

// A request's name and the name it is held under while it is answered.
constexpr std::pair<const char*, const char*> kRequestAndHold[] = {
    {"req", "hld"}, {"inp", "pro"}, {"qvr", "qvhld"}, {"qvxmlreq", "qvxmlhld"}};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Base name and extension, lower-case, of a file name as the point of sale
// or the start-up's move may have left it: a leading '.' (written hidden) and
// a " (n)" before the extension (a name taken in the dated folder) dropped.
std::pair<std::string, std::string> NameParts(std::string name) {
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  const std::size_t dot = name.rfind('.');
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  const std::size_t open = base.rfind(" (");
  if (open != std::string::npos && base.back() == ')' &&
      std::all_of(base.begin() + static_cast<long>(open) + 2, base.end() - 1,
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    base.erase(open);
  }
  return {Lower(base), Lower(extension)};
}

std::set<std::pair<std::string, std::string>> SkippedNames(const std::vector<std::string>& requests) {
  std::set<std::pair<std::string, std::string>> skipped;
  for (const std::string& request : requests) {
    const auto [base, extension] = NameParts(request);
    skipped.insert({base, extension});
    for (const auto& [asked, held] : kRequestAndHold) {
      if (extension == asked || extension == held) {
        skipped.insert({base, asked});
        skipped.insert({base, held});
      }
    }
  }
  return skipped;
}

bool PassesLuhn(const std::string& digits) {
  int sum = 0;
  bool doubled = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it - '0';
    if (doubled) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    doubled = !doubled;
  }
  return sum % 10 == 0;
}

std::string Masked(const std::string& number) {
  return std::string(number.size() - std::min<std::size_t>(4, number.size()), 'X') +
         number.substr(number.size() - std::min<std::size_t>(4, number.size()));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The numbers found in the bytes, each once.
std::set<std::string> CardNumbersIn(const std::string& bytes) {
  std::set<std::string> found;
  for (const std::string& number : TestCardNumbers()) {
    if (bytes.find(number) != std::string::npos) found.insert(number);
  }
  for (std::size_t i = 0; i < bytes.size();) {
    if (!IsDigit(bytes[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < bytes.size() && IsDigit(bytes[end])) ++end;
    const std::size_t length = end - i;
    if (length >= 13 && length <= 19 && bytes[i] >= '3' && bytes[i] <= '6') {
      const std::string run = bytes.substr(i, length);
      if (PassesLuhn(run)) found.insert(run);
    }
    i = end;
  }
  return found;
}

// The EFSNet store keys are kept scrambled as hex text, which now and then
// holds a run of digits that passes the card number test; they are no card
// data, so their lines are left out of the scan.
std::string WithoutScrambledStoreKeys(const std::string& fileName, const std::string& bytes) {
  if (Lower(fileName) != "concord.ini") return bytes;
  std::string kept;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    end = end == std::string::npos ? bytes.size() : end + 1;
    if (Lower(bytes.substr(start, 8)) != "storekey") kept.append(bytes, start, end - start);
    start = end;
  }
  return kept;
}

}  // namespace

const std::vector<std::string>& TestCardNumbers() {
  static const std::vector<std::string> numbers = {
      "4111111111111111", "4111111111111112", "4222222222222",    "5500000000000004", "5555555555554444",
      "378282246310005",  "340000000000009",  "6011000990139424", "6011111111111117", "6035710000001234",
      "6000000000000001", "6000000000000027", "6000123412341234",
  };
  return numbers;
}

std::vector<TCardNumberHit> ScanForCardNumbers(const std::string& root,
                                               const std::vector<std::string>& pointOfSaleRequests) {
  const std::set<std::pair<std::string, std::string>> skipped = SkippedNames(pointOfSaleRequests);
  std::vector<TCardNumberHit> hits;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path().string();
    // Regular files only: a link is not followed, a FIFO would never end.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (skipped.count(NameParts(it->path().filename().string()))) continue;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) continue;
    // The programs and libraries copied into the root are not stored data;
    // their texts may show example numbers to the user.
    if (bytes.compare(0, 4, "\x7f" "ELF") == 0) continue;
    bytes = WithoutScrambledStoreKeys(it->path().filename().string(), bytes);
    for (const std::string& number : CardNumbersIn(bytes)) hits.push_back({path, Masked(number)});
  }
  std::sort(hits.begin(), hits.end(), [](const TCardNumberHit& a, const TCardNumberHit& b) {
    return std::tie(a.file, a.masked) < std::tie(b.file, b.masked);
  });
  return hits;
}

void ExpectNoCardNumbers(const std::string& root, const std::vector<std::string>& pointOfSaleRequests) {
  for (const TCardNumberHit& hit : ScanForCardNumbers(root, pointOfSaleRequests)) {
    ADD_FAILURE() << "card number " << hit.masked << " in clear in " << hit.file;
  }
}

}  // namespace quorlen::testing
