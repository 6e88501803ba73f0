#pragma once
// A working installation for a first run on a machine that has none: the
// registry's installation folder, "QorlnSrv.ini" with a transaction folder, a
// listener port that needs no privileges and file logging, and "DezOri.INI"
// with one merchant of a valid bank id and a Manager whose user security is
// off (a fresh installation otherwise has security on and no user who can
// log in). The server runs it in training mode, so no processor is needed,
// or, for a run against the simulated EFSNet service, with EFSNet as the
// credit-card processor.
#include <optional>
#include <string>

namespace quorlen {

// The folders are named as the system names them ("C:\\Quorlen\\..."); the
// settings of a new root store them as this machine's paths below the root,
// which every reader takes as they are (old "C:\\..." values stay readable).
struct TDefaultInstallation {
  std::string installDir = "C:\\Quorlen";
  std::string transactionDir = "C:\\Quorlen\\Transactions";
  std::string merchantFolder = "C:\\Quorlen\\Transactions\\Merchant1";
  std::string merchantId = "000000000001";
  std::string bankId = "213500";
  int ipPort = 2626;
  std::string logFileName = "C:\\Quorlen\\QorlnSrv.log";
};

// Values an operator gives for an installation that may exist already: each
// one given replaces the installation's (the merchant's are those of its
// first merchant).
struct TInstallationChanges {
  std::optional<int> ipPort;
  std::optional<std::string> merchantId;
  std::optional<std::string> bankId;
  std::optional<std::string> merchantFolder;
};

// Writes the changes given into the installation below the current system
// root. Raises EQuorlenError when a file cannot be written.
void ChangeInstallation(const TInstallationChanges& changes);

// The options of the headless server's unit (quorlen-server.service), kept
// in /etc/quorlen/quorlen-server.env (root's, 0644), which the unit reads as
// the service's environment: training mode ("/T") or not. Only root writes
// it; the variable names another file for tests. Raises EQuorlenError when
// the file cannot be written.
inline constexpr const char* kServerOptionsFile = "/etc/quorlen/quorlen-server.env";
inline constexpr const char* kServerOptionsFileVariable = "QUORLEN_SERVER_OPTIONS_FILE";
std::string ServerOptionsFile();
void WriteServerOptions(bool training);

// True when the registry names an installation folder already.
bool InstallationExists();

// Writes the installation below the current system root (nothing when one
// exists and `force` is false). Raises EQuorlenError when a file cannot be
// written. Gives true when it wrote one.
bool PrepareDefaultInstallation(const TDefaultInstallation& installation, bool force = false);

// EFSNet as the credit-card processor: the web service's description and the
// certificate authority the link trusts for it.
struct TDefaultEFSNet {
  std::string serverLocation;
  std::string caBundle;
  std::string storeId = "STORE-0001";
  // The gift-card processor too (its cards go to the same service).
  bool gift = false;
};

// Makes EFSNet the credit-card processor (and with `gift` the gift-card
// processor) of the installation below the current system root: "Concord.ini" names the service and trusts the CA,
// and holds one store on the merchant's folder (its key drawn at random) when
// it has none. Written on every call, since the service's port may change
// from run to run. Raises EQuorlenError when a file cannot be written.
void PrepareDefaultEFSNet(const TDefaultInstallation& installation, const TDefaultEFSNet& efsnet);

// The first processor behind a modem, over its IP link with TLS, or both:
// the telephone number its host answers on and the device of the modem line
// (a simulated modem's pseudo-terminal); the host (name or address) and port
// of its TLS gateway and the certificate authorities trusted for it (empty:
// the system's).
struct TDefaultFirstProcessor {
  std::string device;
  std::string phoneNumber = "5550100";
  std::string lineName = "Simulated Modem";
  std::string ipHost;
  int ipPort = 0;
  std::string caBundle;
};

// Makes the first processor the credit-card processor of the installation
// below the current system root. With a host it is reached over the IP link
// with TLS first ("DezOri.INI" COMMTYPEPRIMARY "IP", IPTYPE "IPSSL"), with a
// device as well the modem is its back-up (COMMTYPESECONDARY "MODEM"); with a
// device alone it is dialled over the modem line "<root>/etc/modems.ini" names
// for the device. Written on every call, since the device or the port may
// change from run to run. Raises EQuorlenError when a file cannot be written.
void PrepareDefaultFirstProcessor(const TDefaultFirstProcessor& firstProcessor);

// The gift-card processor through FennickCom: its host's telephone number and
// the modem line (which the first processor may share; the server drops
// KdrCom's line before every gift transaction); without a device, only its
// query interface over HTTPS.
struct TDefaultGiftProcessor {
  std::string device;
  std::string phoneNumber = "5550200";
  std::string lineName = "Simulated Modem";
  // With a URL the processor's query interface over HTTPS comes first (also
  // for the connection test), the modem as its back-up; `caBundle` the
  // certificate authorities trusted for it (empty: the system's).
  std::string webUrl;
  std::string caBundle;
};

// Makes FennickCom by modem (or the query interface with the modem as back-up,
// or the query interface alone when there is no device) the gift-card processor of the installation below the current system root:
// the merchant settings select it and "FZCOM.INI" names the number, the line
// and the web address. Written on every call. Raises EQuorlenError when a file
// cannot be written.
void PrepareDefaultGiftProcessor(const TDefaultGiftProcessor& giftProcessor);

}  // namespace quorlen
