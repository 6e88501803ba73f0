#pragma once
// The card-data key: the client of the local key service (VURazodiru), the
// process-wide key cache behind TQVEncrypt::GetCurrentKey, and the store of a
// new key.
//
// Protocol: one request per TCP connection to 127.0.0.1, port 49201. A request
// is "time stamp|client code|command[|argument]" followed by EOT and CR LF;
// the time stamp is the local time "MM/DD/YY HH:NN:SS". The reply is the text
// the service sends before its EOT.
//   <GETKEY>            reply: the key encrypted under the default key, or
//                       empty when the service holds no key, or <KEYLOST>
//                       when it holds none but the card data is under one,
//                       <KEYOTHER> when the key it holds is not the card
//                       data's, <KEYBUSY> when it cannot tell now (the
//                       database busy): asked again after a pause
//   <SETKEY>|encrypted  reply: the same encrypted key, echoed, once stored
//   <SERVICEINFO>       reply: "process id|system root" of the service
// Keys travel encrypted with TQVEncrypt under the default key, the pass phrase
// UnscrambleHex(DefaultKeyScrambled()).
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quorlen {

class TQVEncrypt;

inline constexpr const char* KeyServiceAddress = "127.0.0.1";
inline constexpr int KeyServiceDefaultPort = 49201;
// Environment variable that moves the service to another port (tests run
// their own service on a free port).
inline constexpr const char* KeyServicePortVariable = "QUORLEN_KEY_SERVICE_PORT";
// The number with which the system's programs introduce themselves.
inline constexpr const char* KeyServiceClientCode = "61027";
// The service holds this named lock while it runs; the server's start-up
// check looks for it.
inline constexpr const char* KeyServiceLockName = "Global\\Quorlen Security";
inline constexpr const char* KeyServiceProgramName = "VURazodiru";
inline constexpr const char* GetKeyCommand = "<GETKEY>";
// The reply to <GETKEY> of a service whose key, under which the card data is
// stored, is lost: neither no key nor the built-in one may be taken then.
inline constexpr const char* KeyLostReply = "<KEYLOST>";
// The reply of a service whose key does not open the check of the key the
// card data is stored under: that key is not handed out.
inline constexpr const char* KeyOtherReply = "<KEYOTHER>";
// The reply of a service that cannot read the database at the moment to tell
// whether the built-in key may be handed out: the client asks again.
inline constexpr const char* KeyBusyReply = "<KEYBUSY>";
inline constexpr const char* SetKeyCommand = "<SETKEY>";
// Which service answers: "process id|system root". A program that finds the
// port taken asks it before it starts a service of its own.
inline constexpr const char* ServiceInfoCommand = "<SERVICEINFO>";
inline constexpr char KeyServiceFieldSeparator = '|';
inline constexpr std::chrono::milliseconds KeyServiceConnectTimeout{10000};
inline constexpr std::chrono::milliseconds KeyServiceReadTimeout{10000};
// How long a fetch of the key waits for a service that is slow to answer or
// busy (asking again), as a write waits for a locked database; a service that
// is not there (the connection refused) is told at once.
inline constexpr std::chrono::milliseconds KeyServiceWaitLimit{30000};
// The pause before asking a busy service again.
inline constexpr std::chrono::milliseconds KeyServiceBusyPause{250};
// A fetch of the key that has waited this long is said (SetKeyWaitNotice),
// so that a request held by a silent key service does not look like one held
// by its host.
inline constexpr std::chrono::milliseconds KeyServiceWaitNoticeAfter{2000};

// What a wait for the key service says, on the waiting thread: once when a
// fetch has waited KeyServiceWaitNoticeAfter without the key (`text` names
// what is waited for and how long at most), and once more, with an empty
// text, when that wait ends, however it ended. The fetch holds the key
// cache meanwhile: the notice must not ask for the key. Gives back the one
// it replaces (empty: nothing is said).
using TKeyWaitNotice = std::function<void(const std::string& text)>;
TKeyWaitNotice SetKeyWaitNotice(TKeyWaitNotice notice);
// The text of that notice.
std::string KeyWaitText();
// The service keeps the key in this file of this folder below the system
// root, replaced whole by every store. A running program notices a new key
// by it: when the file is another than when the key was fetched, the key is
// asked for again (looked at no more often than KeyFileLookInterval).
inline constexpr const char* KeyServiceFolderName = "keyservice";
inline constexpr const char* KeyServiceKeyFileName = "keyservice.key";
inline constexpr std::chrono::milliseconds KeyFileLookInterval{250};
std::string KeyServiceKeyFilePath();
// Longest reply or request either side accepts.
inline constexpr std::size_t KeyServiceMaxMessage = 16384;

// The port in force: $QUORLEN_KEY_SERVICE_PORT when it holds a port number,
// else 49201.
int KeyServicePort();

// "time stamp|client code|command", with "|argument" when one is given.
std::string KeyServiceRequest(const std::string& command, const std::string* argument = nullptr);

// One exchange with the key service: connect (at most 10 s), send the request
// with EOT and CR LF, read the reply up to the EOT (at most 10 s), close.
// False on any failure, including a connection closed before the EOT.
[[nodiscard]] bool KeyServiceExchange(const std::string& request, std::string& reply);
// The same with a read limit of its own (a probe of whoever holds the port);
// `connected`, when given, tells whether anything accepted the connection.
// A probe is a whole request: a connection closed unasked would be a refused
// request in the service's log.
[[nodiscard]] bool KeyServiceExchange(const std::string& request, std::string& reply,
                                      std::chrono::milliseconds readLimit, bool* connected = nullptr);

// Only this installation's key service is told or asked for a key: before
// each exchange the process at the far end of the connection is looked up in
// the kernel's socket table, and it must run as root, as this process's user
// or as the owner of the system root. Anyone else is not used; the text
// naming them ("a process of user X holds the key service's port ...") is
// kept for the start-up check's message ("" when this thread's last exchange
// was not refused for it).
std::string KeyServiceDistrust();
bool IsInstallationUser(unsigned uid);

// TQVEncrypt::GetCurrentKey on `encryption`. The key is kept until a store
// of this process, or until the service's key file is replaced (a key change
// by the server, the key folder restored): a terminal or a link server left
// running through a key change then writes nothing more under the old key.
// The cache is guarded by a mutex,
// held across the fetch, so objects constructed on several threads at once
// ask the service only once between them. A service that is slow, or answers
// <KEYBUSY>, is asked again until KeyServiceWaitLimit; one that is not
// there, not trusted, or says the key is lost or another is raised at once.
std::string FetchCurrentKey(TQVEncrypt& encryption);

// Makes the next FetchCurrentKey ask the service again (done by a store that
// got a reply). Exposed for tests, which need a fresh process state.
void RearmKeyFetch();

// A value a key change could not read under the old key, and so left as it
// was: the file it is in ("" for the transaction database) and its place
// there ("line 3", "QVID 12 ACCOUNT", "the whole file: ...").
struct TUnreadValue {
  std::string file;
  std::string place;
  bool operator==(const TUnreadValue&) const = default;
};

// Changes the card-data key that the key service holds.
class TEncryptionKey {
 public:
  // Sends the new key to the service; true when the service echoed it. Any
  // reply re-arms this process's key fetch, so the next GetCurrentKey asks
  // the service again. A blank key (or one that cannot be encrypted) is not
  // sent and gives false: the service could not hand it out again.
  [[nodiscard]] bool StoreKey(const std::string& newKey);

  // For data that is already under the new key (restored from a backup, for
  // instance): StoreKey(new key); the old key is not used.
  [[nodiscard]] bool ChangeKeyOnly(const std::string& oldKey, const std::string& newKey);

  // Progress of a re-encryption: rows done and rows in all.
  using TProgress = std::function<void(int done, int total)>;

  // Re-encrypts every value under the card-data key, in the database and in
  // the files that hold such values, from the old key to the new one, and
  // stores the new key, as one unit: it ends with everything under the new
  // key held by the service, or with everything as it was (a crash is
  // finished or undone at the next start, RecoverKeyChange). Failures are
  // shown through the prompt and give false. Values that do not decrypt
  // under the old key stay as they are; those of columns and files that are
  // always encrypted are named in `unreadable` (and in an audit entry): the
  // key is changed, but not everything moved with it.
  // Defined with the database it works on (common/store/card_key_change.cpp).
  [[nodiscard]] bool ChangeKeyAndReEncrypt(const std::string& oldKey, const std::string& newKey,
                                           const TProgress& progress, int& rowsDone,
                                           std::vector<TUnreadValue>* unreadable = nullptr);

  // The value decrypted under the old key and encrypted under the new one;
  // a value that does not decrypt under the old key comes back unchanged.
  std::string ReEncryptValue(const std::string& value, const std::string& oldKey, const std::string& newKey);
};

// Whether a decrypted value is text, as every value under the card-data key
// is: UTF-8 or Latin-1 without control characters but the tab. Noise from a
// wrong key that passed the padding check rarely is.
[[nodiscard]] bool IsPlausibleText(const std::string& plain);
// The narrower form for card and check fields (account numbers, MICR,
// routing, check numbers, customer ids, state codes): printable ASCII only.
[[nodiscard]] bool IsPrintableAscii(const std::string& plain);

// True, with `value` re-encrypted from `from` to `to`, when it decrypts under
// `from` to what `accept` takes (without one: text, IsPlausibleText); a blank
// text is its own result. False, with `value` untouched, otherwise. Raises
// EQuorlenError when the plain value cannot be encrypted.
[[nodiscard]] bool ReEncryptWith(std::string& value, const TQVEncrypt& from, const TQVEncrypt& to,
                                 const std::function<bool(const std::string&)>& accept = {});

// A new key that the string encryption turns into the empty text (blanks or
// control characters only) can never be handed out by the service.
[[nodiscard]] bool IsUsableKey(const std::string& key);

}  // namespace quorlen
