// The version-number rules of the update definitions.
#include <cctype>
#include <string>

#include "tools/maintenance/definition_file.h"

namespace quorlen {

namespace {

// A whole number of decimal digits (an optional sign first); -1 otherwise.
int WholeNumber(const std::string& text) {
  std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  // Empty text or a lone sign has no digits to read.
  if (i == text.size()) return -1;
  long long value = 0;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (!std::isdigit(static_cast<unsigned char>(text[j]))) return -1;
    value = value * 10 + (text[j] - '0');
    // Tested at each digit, so value cannot overflow however long the text: 2147483647 passes,
    // 2147483648 gives -1.
    if (value > 0x7FFFFFFF) return -1;
  }
  return static_cast<int>(text[0] == '-' ? -value : value);
}

std::size_t FirstBetaMark(const std::string& text) { return text.find_first_of("Bb"); }

}  // namespace

// Fields count from 0: for "4.2.1" and n = 1, start moves to 2 and the result is "2". A field that
// is not there comes back empty, which WholeNumber turns into -1.
std::string DefinitionFile::GetToken(const std::string& text, char delimiter, int n) {
  std::size_t start = 0;
  for (int field = 0; field < n; ++field) {
    const std::size_t next = text.find(delimiter, start);
    if (next == std::string::npos) return {};
    start = next + 1;
  }
  const std::size_t end = text.find(delimiter, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int DefinitionFile::GetMajor(const std::string& version) { return WholeNumber(GetToken(version, '.', 0)); }

int DefinitionFile::GetMinor(const std::string& version) { return WholeNumber(GetToken(version, '.', 1)); }

int DefinitionFile::GetRelease(const std::string& version) {
  const std::string field = GetToken(version, '.', 2);
  // "1b12" is cut at the mark to "1"; without a mark the whole field is taken.
  return WholeNumber(field.substr(0, FirstBetaMark(field)));
}

bool DefinitionFile::IsBeta(const std::string& version) { return FirstBetaMark(version) != std::string::npos; }

int DefinitionFile::GetBeta(const std::string& version) {
  const std::size_t mark = FirstBetaMark(version);
  if (mark == std::string::npos) return -1;
  // Reads at most three characters after the mark: "4.2.1b12" gives 12.
  return WholeNumber(version.substr(mark + 1, 3));
}

// The first field that differs decides, so betas matter only between equal numbers. A missing
// field counts as -1, which makes "4.2" older than "4.2.0".
bool DefinitionFile::IsNewer(const std::string& offered, const std::string& installed) {
  const int majorL = GetMajor(offered), majorI = GetMajor(installed);
  const int minorL = GetMinor(offered), minorI = GetMinor(installed);
  const int releaseL = GetRelease(offered), releaseI = GetRelease(installed);
  if (majorL != majorI) return majorL > majorI;
  if (minorL != minorI) return minorL > minorI;
  if (releaseL != releaseI) return releaseL > releaseI;
  const int betaL = GetBeta(offered);
  // "4.2.1b3" is newer than "4.2.1b2"; an offered beta 0 is not taken.
  if (IsBeta(offered) && betaL > GetBeta(installed) && betaL != 0) return true;
  // The finished "4.2.1" replaces "4.2.1b3", while two equal versions give false.
  return IsBeta(installed) && !IsBeta(offered);
}

}  // namespace quorlen
