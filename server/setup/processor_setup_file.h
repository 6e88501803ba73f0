#pragma once
// The vendor setup files ("*.cfg") that fill a processor's ids in the setup
// dialogs: the first processor's merchant dialog and the gift-card page. A
// file is taken only when it was made for the dialog's processor.
#include <optional>
#include <string>
#include <vector>

#include "common/settings/settings_helpers.h"

namespace quorlen {

inline constexpr const char* kTarnwellSetupFileRefused =
    "Invalid Quorlen Tarnwell configuration file.  This configuration file was created for ";
inline constexpr const char* kFennickSetupFileRefused =
    "Invalid Quorlen Fennick configuration file.  This configuration file was created for ";

// The file's values when its PROCESSOR is one of `processors` (exact case);
// otherwise `refused` followed by the file's processor in a warning box, and
// nothing. A file that cannot be read raises the reader's error.
std::optional<MerchantConfigValues> ReadProcessorSetupFile(const std::string& path,
                                                           const std::vector<std::string>& processors,
                                                           const char* refused);

}  // namespace quorlen
