/*
 * Reads the setup file first and then looks for its processor among the accepted names; a refusal
 * shows the warning and returns an empty optional, so no values of a refused file reach the
 * caller.
 */
#include "server/setup/processor_setup_file.h"

#include <algorithm>

#include "platform/prompt.h"

namespace quorlen {

std::optional<MerchantConfigValues> ReadProcessorSetupFile(const std::string& path,
                                                           const std::vector<std::string>& processors,
                                                           const char* refused) {
  MerchantConfigValues values = ReadMerchantConfigFile(path);
  if (std::find(processors.begin(), processors.end(), values.Processor) != processors.end()) return values;
  ShowWarning(refused + values.Processor, "Quorlen Server Setup");
  return std::nullopt;
}

}  // namespace quorlen
