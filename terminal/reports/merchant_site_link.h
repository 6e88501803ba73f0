#pragma once
// The link to the EFSNet merchant web site on the EFSNet report pages. The
// address is a setting of "Concord.ini" ([SETUP] MERCHANTSITE), and only a web
// address (http or https) is ever handed on, to the program's URL opener,
// never to a shell: a setting must not be able to start a program or open a
// local file.
#include <functional>
#include <string>

namespace quorlen {

inline constexpr const char* kMerchantSiteSection = "SETUP";
inline constexpr const char* kMerchantSiteKey = "MERCHANTSITE";
inline constexpr const char* kDefaultMerchantSite = "https://merchant.efsnet.concord.example/";

// Opens a web address in the user's browser; false when it could not.
using TUrlOpener = std::function<bool(const std::string& url)>;

// The address of the merchant site from the "Concord.ini" in force.
std::string MerchantSiteAddress();

// True for an "http://" or "https://" address (scheme in any case) with a
// host and without blanks or control characters.
bool IsWebAddress(const std::string& address);

// Hands a web address unchanged to the opener; false, and nothing opened,
// for any other text or when the opener fails.
bool OpenWebAddress(const std::string& address, const TUrlOpener& opener);

// The program's opener (the windowing layer installs one); tests put a fake
// in its place. Gives the previous one.
TUrlOpener SetUrlOpener(TUrlOpener opener);
const TUrlOpener& CurrentUrlOpener();

}  // namespace quorlen
