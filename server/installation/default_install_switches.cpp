/*
 * Turns the command-line switches for a default installation into a request and carries that
 * request out. One table holds each switch's name, help text and a function that checks the value
 * and stores it, and the parser, the option list and the usage text all draw on it. Parsing fills
 * a TDefaultInstallRequest and then refuses combinations that contradict each other; applying it
 * writes the installation first, then the server options, then the processors, and reports the
 * steps through a callback. A separate step lets a superuser run continue as the owner of the
 * system root, and has to come before any file is written if the files are to belong to that
 * owner.
 */
#include "server/installation/default_install_switches.h"

#include <grp.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/long_options.h"
#include "common/system/system_helpers.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// Where the path lands once mapped, with "..", links of folders that exist
// and the like resolved: strictly below the system root.
bool InsideRoot(const std::string& folder) {
  namespace fs = std::filesystem;
  // A path that cannot be resolved counts as outside, so a file system error refuses the folder.
  std::error_code error;
  const fs::path root = fs::weakly_canonical(QuorlenRoot(), error);
  if (error) return false;
  const fs::path mapped = fs::weakly_canonical(fs::path(MapPathNow(folder)).lexically_normal(), error);
  if (error) return false;
  // The comparison is by path components alone, which is why both sides were made canonical first.
  // With root /srv/q, /srv/q/a gives "a" and passes, /srv/x gives "../x" and is refused, and the
  // root itself gives "." and is refused too.
  const fs::path inside = mapped.lexically_relative(root);
  return !inside.empty() && inside != "." && *inside.begin() != "..";
}

using Apply = bool (*)(TDefaultInstallRequest&, const std::string& value, std::string& error);

// One row of the switch table. A row's apply stores the value in the request, or returns false
// with the error text set; it is a plain function pointer, so its lambda cannot capture anything.
struct TSwitch {
  const char* name;
  const char* value;  // nullptr: the switch takes no value
  std::string help;
  Apply apply;
};

// Joins the ids with ", " for both the help text and the refusal of --bank-id, so the two follow
// the table that the check itself searches.
std::string ValidBankIdList() {
  std::string list;
  for (const char* id : ValidBankIds) list += (list.empty() ? "" : ", ") + std::string(id);
  return list;
}

// A whole number of 1 to 65535, digits only.
bool PortNumber(const std::string& text, int& port) {
  // Signs and spaces fail this test, so "+80" and " 80" are refused although std::stoi would
  // accept them.
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Five digits give at most 99999, so std::stoi can neither overflow nor throw. Leading zeros
  // pass: "00080" is port 80.
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), digit)) return false;
  port = std::stoi(text);
  // The port is already stored when the range is checked: "70000" leaves 70000 in it and returns
  // false, so the caller must not use it after a refusal.
  return port >= 1 && port <= 65535;
}

// "HOST:PORT", or "[ADDRESS]:PORT" for an IPv6 address.
bool HostAndPort(const std::string& text, std::string& host, int& port) {
  // Both branches set this to the position of the colon before the port, so the port is checked in
  // one place below.
  std::size_t colon;
  if (!text.empty() && text.front() == '[') {
    // For "[::1]:2626" the bracket closes at 4, the host is the three characters "::1" and the
    // colon is at 5. The length is tested before the character after the bracket is read.
    const std::size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
    host = text.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = text.find(':');
    // A second colon is refused because an IPv6 address without brackets leaves it unclear where
    // the port begins.
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return false;
    host = text.substr(0, colon);
  }
  // A text that ends in its colon yields an empty port, which PortNumber refuses.
  return !host.empty() && host.find_first_of(" /") == std::string::npos && PortNumber(text.substr(colon + 1), port);
}

bool HttpsUrl(const std::string& text) {
  constexpr const char* kScheme = "https://";
  return text.size() > std::strlen(kScheme) && ::strncasecmp(text.c_str(), kScheme, std::strlen(kScheme)) == 0;
}

// Returns false in every case, so a check can set its message and refuse in one return, or stand
// behind an ||.
bool Fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

// Built on the first call and kept for the life of the program, so references and name pointers
// taken from it stay valid. The order of the rows is the order in which Options() lists them.
const std::vector<TSwitch>& Switches() {
  static const std::vector<TSwitch> switches = {
      {"--port", "N", "the port of the server's TCP listener (default 2626; 1 to 65535)",
       [](TDefaultInstallRequest& r, const std::string& v, std::string& e) {
         if (!PortNumber(v, r.installation.ipPort)) return Fail(e, "--port takes a number of 1 to 65535, not " + v);
         // The installation field holds the value for a new installation, while given records just
         // what the user named. An existing installation is changed from given, so defaults never
         // overwrite its settings.
         r.given.ipPort = r.installation.ipPort;
         return true;
       }},
      {"--merchant-id", "ID", "the merchant's id at the processor (default 000000000001; up to 15 characters)",
       [](TDefaultInstallRequest& r, const std::string& v, std::string& e) {
         // The length is counted in bytes, so a character outside ASCII takes more than one of the
         // 15.
         if (v.size() > 15 || v.find(',') != std::string::npos)
           return Fail(e, "--merchant-id takes up to 15 characters without a comma, not " + v);
         r.installation.merchantId = v;
         r.given.merchantId = v;
         return true;
       }},
      {"--bank-id", "ID", "the merchant's bank id (default 213500; one of " + ValidBankIdList() + ")",
       [](TDefaultInstallRequest& r, const std::string& v, std::string& e) {
         if (std::find(ValidBankIds.begin(), ValidBankIds.end(), v) == ValidBankIds.end())
           return Fail(e, "--bank-id takes one of " + ValidBankIdList() + ", not " + v);
         r.installation.bankId = v;
         r.given.bankId = v;
         return true;
       }},
      {"--merchant-folder", "FOLDER",
       "the merchant's transaction folder, where requests are dropped (default Quorlen/Transactions/Merchant1 "
       "below the system root); it lies below the system root, as an absolute path there or as C:\\...",
       [](TDefaultInstallRequest& r, const std::string& v, std::string& e) {
         // The check works on the mapped path, but the folder is kept as it was typed.
         if (!InsideRoot(v))
           return Fail(e, "--merchant-folder must name a folder below the system root " + QuorlenRoot() + ", not " + v);
         r.installation.merchantFolder = v;
         r.given.merchantFolder = v;
         return true;
       }},
      {"--training", "on|off",
       "the headless server's unit (quorlen-server.service) in training mode or not: every transaction answered "
       "by the training rule, no processor contacted",
       [](TDefaultInstallRequest& r, const std::string& v, std::string& e) {
         if (v != "on" && v != "off") return Fail(e, "--training takes on or off, not " + v);
         // Without the switch this stays unset, and the server options are then left as they are.
         r.training = v == "on";
         return true;
       }},
      {"--modem", "DEVICE",
       "the first processor dialled over the modem on DEVICE (a serial port), and FennickCom's gift-card host on "
       "the same line; with --ip the modem is the IP link's back-up",
       [](TDefaultInstallRequest& r, const std::string& v, std::string&) {
         r.firstProcessor.device = v;
         return true;
       }},
      {"--ip", "HOST:PORT",
       "the first processor over its IP link with TLS, at the gateway HOST (a name or an address, [ADDRESS] for "
       "IPv6) on PORT",
       [](TDefaultInstallRequest& r, const std::string& v, std::string& e) {
         return HostAndPort(v, r.firstProcessor.ipHost, r.firstProcessor.ipPort) ||
                Fail(e, "--ip takes HOST:PORT with a port of 1 to 65535, not " + v);
       }},
      {"--ca-bundle", "FILE",
       "the certificate authorities (PEM) trusted for the hosts of --ip, --gift-web and --efsnet (default: the "
       "system's)",
       [](TDefaultInstallRequest& r, const std::string& v, std::string& e) {
         std::error_code ignored;
         // Made absolute because the path outlives this run, and a relative one would depend on
         // the current folder.
         r.caBundle = std::filesystem::absolute(v, ignored).lexically_normal().string();
         std::string bytes;
         std::string problem;
         // Reading the file now reports a missing or oversized bundle before anything is written.
         // The contents are dropped; the request keeps the path.
         if (!ReadRegularFile(r.caBundle, kMaxCaBundleBytes, bytes, problem))
           return Fail(e, "cannot use the CA bundle " + r.caBundle + ": " + problem);
         return true;
       }},
      {"--gift-web", "URL",
       "the gift-card processor's query interface over HTTPS at URL, with the modem of --modem as its back-up",
       [](TDefaultInstallRequest& r, const std::string& v, std::string& e) {
         // Stored before it is checked; a bad URL makes the whole parse fail, so the request is
         // not to be used then.
         r.giftWebUrl = v;
         return HttpsUrl(v) || Fail(e, "--gift-web takes an https:// URL, not " + v);
       }},
      {"--efsnet", "URL", "EFSNet as the credit-card processor, at the service whose description is at URL",
       [](TDefaultInstallRequest& r, const std::string& v, std::string& e) {
         r.efsnet.serverLocation = v;
         return HttpsUrl(v) || Fail(e, "--efsnet takes an https:// URL, not " + v);
       }},
      {"--efsnet-gift", nullptr, "with --efsnet: EFSNet as the gift-card processor too",
       [](TDefaultInstallRequest& r, const std::string&, std::string&) {
         // Whether --efsnet is there too is checked after all switches are read, since they may
         // come in any order.
         r.efsnet.gift = true;
         return true;
       }},
      {"--force", nullptr, "write the installation even where the root has one (the processors are written anyway)",
       [](TDefaultInstallRequest& r, const std::string&, std::string&) {
         r.force = true;
         return true;
       }},
      // Answered by the program before it reads the other switches; here for
      // the --help text and so that they stand beside any other.
      {"--help", nullptr, "this text (also -h)", [](TDefaultInstallRequest&, const std::string&, std::string&) { return true; }},
      {"--version", nullptr, "the version",
       [](TDefaultInstallRequest&, const std::string&, std::string&) { return true; }},
  };
  return switches;
}

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61, below 0x20, and
// accented names would be refused.
bool HasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

// Returns an empty string when the run may go on, whether or not the user changed, and otherwise a
// message for the user. After a message the process may have given up part of its groups, so it
// should not carry on.
std::string BecomeRootOwner() {
  if (::geteuid() != 0) return {};
  const std::string root = QuorlenRoot();
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0 || st.st_uid == 0) return {};
  // The strings of the account entry point into this buffer, so it has to live as long as entry is
  // used.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  (void)::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found);
  // An owner without an account entry is named by its number, and the group then comes from the
  // folder itself.
  const std::string name = found != nullptr ? std::string(entry.pw_name) : std::to_string(st.st_uid);
  const gid_t group = found != nullptr ? entry.pw_gid : st.st_gid;
  // The same root after the switch: another user's default root differs.
  ::setenv("QUORLEN_ROOT", root.c_str(), 1);
  // The order is fixed: supplementary groups, then group, then user. Once setuid has given up the
  // superuser's rights, the other two calls would fail; without the first, the process would keep
  // the superuser's groups.
  const bool groups = found != nullptr ? ::initgroups(entry.pw_name, group) == 0 : ::setgroups(0, nullptr) == 0;
  if (!groups || ::setgid(group) != 0 || ::setuid(st.st_uid) != 0) {
    return "the system root " + root + " belongs to user " + name + ", and this run cannot act as that user (" +
           std::strerror(errno) + "); run it as " + name + " (sudo -u " + name + ")";
  }
  return {};
}

const std::vector<TLongOption>& Options() {
  static const std::vector<TLongOption> options = [] {
    std::vector<TLongOption> list;
    for (const TSwitch& s : Switches()) list.push_back({s.name, s.value, s.help});
    return list;
  }();
  return options;
}

// Fills the request switch by switch, then checks how the switches go together. On false, error
// holds the reason and the request may be partly filled.
bool ParseDefaultInstallSwitches(const std::vector<std::string>& args, TDefaultInstallRequest& request,
                                 std::string& error) {
  const auto take = [&](const TLongOption& option, const std::string& value, std::string& failure) {
    // A value lands in a settings file, one line per key.
    if (option.value != nullptr && value.empty())
      return Fail(failure, std::string(option.name) + " needs " + option.value + " (" + option.name + "=" +
                               option.value + ")");
    if (option.value != nullptr && HasControlCharacter(value))
      return Fail(failure, std::string(option.name) + " takes printable characters only");
    const auto& all = Switches();
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const TSwitch& s) { return std::string(option.name) == s.name; });
    // No test for a missing row is needed, because Options() is built from this same table; an
    // option added elsewhere would break that.
    return found->apply(request, value, failure);
  };
  if (!WalkLongOptions(Options(), args, take, nullptr, error)) return false;
  const TDefaultFirstProcessor& first = request.firstProcessor;
  const bool firstProcessor = !first.device.empty() || !first.ipHost.empty();
  // These checks wait until the walk is over, so the result does not depend on the order of the
  // switches.
  if (!request.efsnet.serverLocation.empty() && firstProcessor)
    return Fail(error, "--efsnet makes EFSNet the credit-card processor: it does not go with --modem or --ip");
  if (request.efsnet.gift && (request.efsnet.serverLocation.empty() || !request.giftWebUrl.empty()))
    return Fail(error, "--efsnet-gift goes with --efsnet, and not with --gift-web");
  if (!request.caBundle.empty() && first.ipHost.empty() && request.giftWebUrl.empty() &&
      request.efsnet.serverLocation.empty())
    return Fail(error, "--ca-bundle is for the hosts of --ip, --gift-web or --efsnet; none is given");
  return true;
}

// The part about the switches is generated from the table; the status codes are fixed text and
// must be kept in step with the program by hand.
std::string DefaultInstallUsage(const std::string& program) {
  return "usage: " + program + " [SWITCH]...\n\n"
         "Prepares the installation below the system root ($QUORLEN_ROOT) when it has none: one merchant,\n"
         "the server's port and file log; then points it at the processors the switches name. The port\n"
         "and the merchant's values given also change an installation that exists. A switch's value\n"
         "follows it or an = (--port=2626).\n\n" +
         LongOptionsHelp(Options()) +
         "\nStatus 0: done; 1: a file or folder could not be written (named with the reason); 2: a switch\n"
         "unknown, without its value, out of range, or not with the others given.\n";
}

// Expects a request that has passed the parser, as the combinations are not checked again here.
void ApplyDefaultInstallRequest(const TDefaultInstallRequest& request,
                                const std::function<void(const std::string&)>& say) {
  // False means that an installation was there and was kept; with force set, it is written anyway.
  const bool written = PrepareDefaultInstallation(request.installation, request.force);
  say(std::string(written ? "Prepared the default" : "Using the existing") + " installation in " + InstallDir());
  // A newly written installation already has the switches' values, so they are applied separately
  // just to a kept one.
  if (!written) {
    ChangeInstallation(request.given);
    if (request.given.ipPort) say("The server listens on port " + std::to_string(*request.given.ipPort));
    if (request.given.merchantId || request.given.bankId || request.given.merchantFolder) {
      // Opened after the change, so the message shows what the settings now say, including values
      // not named in this run.
      const TVSKKDRini merchants;
      say("The first merchant is " + merchants.GetMerchantID(0) + " of bank " + merchants.GetBankID(0) + ", its folder " +
          merchants.GetTransactionFolder(0));
    }
  }
  if (request.training) {
    // When the caller has already written the options, what remains here is the message.
    if (!request.serverOptionsWritten) WriteServerOptions(*request.training);
    say(std::string("The headless server's unit runs ") + (*request.training ? "in" : "outside") +
        " training mode (" + ServerOptionsFile() + ")");
  }
  if (!request.efsnet.serverLocation.empty()) {
    // A copy, since the request is const and the CA bundle is held apart from the processor's own
    // fields.
    TDefaultEFSNet efsnet = request.efsnet;
    efsnet.caBundle = request.caBundle;
    PrepareDefaultEFSNet(request.installation, efsnet);
    say(std::string("EFSNet is the credit-card ") + (efsnet.gift ? "and gift-card " : "") + "processor, at " +
        efsnet.serverLocation);
  }
  TDefaultFirstProcessor first = request.firstProcessor;
  const bool modem = !first.device.empty();
  if (modem || !first.ipHost.empty()) {
    // The bundle goes with the IP link. With --modem and --gift-web alone, it is passed to the
    // gift-card processor below and not to this one.
    if (!first.ipHost.empty()) first.caBundle = request.caBundle;
    PrepareDefaultFirstProcessor(first);
    if (first.ipHost.empty()) {
      say("The first processor is the credit-card processor, dialled on " + first.device);
    } else {
      say("The first processor is the credit-card processor, over TLS at " + first.ipHost + " port " +
          std::to_string(first.ipPort) + (modem ? ", the modem on " + first.device + " its back-up" : ""));
    }
  }
  // With --ip alone this block is skipped, and the gift-card processor's settings are not touched.
  if (modem || !request.giftWebUrl.empty()) {
    // The gift-card processor shares the modem line, on a number of its own.
    TDefaultGiftProcessor gift;
    // Empty without --modem, which leaves the web interface as the one way to reach the processor.
    gift.device = first.device;
    gift.lineName = first.lineName;
    gift.webUrl = request.giftWebUrl;
    gift.caBundle = request.giftWebUrl.empty() ? "" : request.caBundle;
    PrepareDefaultGiftProcessor(gift);
    if (!gift.webUrl.empty()) say("The gift-card processor is reached over HTTPS at " + gift.webUrl);
    // With both switches given, both messages appear and this one calls the modem the back-up.
    if (modem)
      say("FennickCom is the gift-card processor" + std::string(gift.webUrl.empty() ? "" : "'s back-up") +
          ", dialling " + gift.phoneNumber + " on the same line");
  }
}

}  // namespace quorlen
