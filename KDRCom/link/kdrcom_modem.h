#pragma once
// KdrCom's modem line: its folder and its settings file.
#include <memory>

#include "KDRCom/storage/settings_file.h"
#include "linkservers/link/modem.h"

namespace quorlen {

inline std::unique_ptr<CModem> NewKdrComModem() {
  return std::make_unique<CModem>(kKdrComModem, std::make_unique<TModemSettingsOf<CIniFile>>());
}

}  // namespace quorlen
