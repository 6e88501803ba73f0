/*
 * Reads the merchant site's address from the settings and passes web addresses to an installed
 * opener, which one function-local static holds for the whole program.
 */
#include "terminal/reports/merchant_site_link.h"

#include <utility>

#include "common/settings/concord_ini.h"
#include "platform/ascii_text.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

TUrlOpener& Opener() {
  static TUrlOpener opener;
  return opener;
}

bool StartsWithScheme(const std::string& lower, const std::string& scheme) {
  // A scheme alone is too short, so the character after it can be read below.
  return lower.size() > scheme.size() && lower.compare(0, scheme.size(), scheme) == 0;
}

}  // namespace

std::string MerchantSiteAddress() {
  const TConcordINI settings;
  const TMemIniFile ini(MapPath(settings.FileName()));
  return Trim(ini.ReadString(kMerchantSiteSection, kMerchantSiteKey, kDefaultMerchantSite));
}

bool IsWebAddress(const std::string& address) {
  if (HasControlCharacter(address) || address.find(' ') != std::string::npos) return false;
  const std::string lower = LowerCase(address);
  for (const std::string scheme : {"http://", "https://"}) {
    // A third slash straight after the scheme means that no host is given.
    if (StartsWithScheme(lower, scheme) && lower[scheme.size()] != '/') return true;
  }
  return false;
}

bool OpenWebAddress(const std::string& address, const TUrlOpener& opener) {
  // An empty opener is refused here, since calling one would throw.
  if (!IsWebAddress(address) || !opener) return false;
  return opener(address);
}

// Returning the previous opener lets a caller put it back afterwards.
TUrlOpener SetUrlOpener(TUrlOpener opener) { return std::exchange(Opener(), std::move(opener)); }

const TUrlOpener& CurrentUrlOpener() { return Opener(); }

}  // namespace quorlen
