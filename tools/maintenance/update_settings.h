#pragma once
// Where the update checker finds the update web server and whom it trusts:
// three values of the product key ("SOFTWARE\Quorlen") of HKEY_LOCAL_MACHINE.
//   "UpdateLocation"   scheme and host in front of "/qvupdate"
//                      (default: a reserved host that never resolves)
//   "UpdateCABundle"   PEM file of the CAs of a private update server;
//                      empty: the system's
//   "UpdatePublicKey"  the Ed25519 public key that signs update files, as the
//                      base64 body of its PEM file; no default
#include <string>

namespace quorlen {

inline constexpr const char* kDefaultUpdateLocation = "https://update.quorlen.example";

struct TUpdateSettings {
  std::string location = kDefaultUpdateLocation;
  std::string caBundle;
  std::string publicKey;
};

// Raises "Insufficient Criteria: ReadString" when the product key is missing.
TUpdateSettings ReadUpdateSettings();

}  // namespace quorlen
