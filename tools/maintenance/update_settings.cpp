/*
 * Reads the update checker's settings from the values of the product key.
 */
#include "tools/maintenance/update_settings.h"

#include "tools/maintenance/definition_file.h"

namespace quorlen {

TUpdateSettings ReadUpdateSettings() {
  TUpdateSettings settings;
  const std::string location = ReadProductValue("UpdateLocation");
  // An empty value keeps the default address set in the struct.
  if (!location.empty()) settings.location = location;
  settings.caBundle = ReadProductValue("UpdateCABundle");
  settings.publicKey = ReadProductValue("UpdatePublicKey");
  return settings;
}

}  // namespace quorlen
