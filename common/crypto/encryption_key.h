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
//                       empty when the service holds no key
//   <SETKEY>|encrypted  reply: the same encrypted key, echoed, once stored
// Keys travel encrypted with TQVEncrypt under the default key, the pass phrase
// UnscrambleHex(DefaultKeyScrambled()).
#include <chrono>
#include <string>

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
inline constexpr const char* SetKeyCommand = "<SETKEY>";
inline constexpr char KeyServiceFieldSeparator = '|';
inline constexpr std::chrono::milliseconds KeyServiceConnectTimeout{10000};
inline constexpr std::chrono::milliseconds KeyServiceReadTimeout{10000};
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

// TQVEncrypt::GetCurrentKey on `encryption`. The cache is guarded by a mutex,
// held across the fetch, so objects constructed on several threads at once
// ask the service only once between them.
std::string FetchCurrentKey(TQVEncrypt& encryption);

// Makes the next FetchCurrentKey ask the service again (done by a store that
// got a reply). Exposed for tests, which need a fresh process state.
void RearmKeyFetch();

// Changes the card-data key that the key service holds.
class TEncryptionKey {
 public:
  // Sends the new key to the service; true when the service echoed it. Any
  // reply re-arms this process's key fetch, so the next GetCurrentKey asks
  // the service again. A blank key (or one that cannot be encrypted) is not
  // sent and gives false: the service could not hand it out again.
  [[nodiscard]] bool StoreKey(const std::string& newKey);
};

}  // namespace quorlen
