/*
 * Reads and stores the check image folder in the current user's registry; exceptions end here and
 * become an empty string or false.
 */
#include "terminal/devices/check_image_folder.h"

#include "common/system/ou_reg.h"

namespace quorlen {

std::string CheckImageFolder() {
  try {
    TOUReg reg;
    reg.RootKey = hkey_CURRENT_USER;
    reg.SetKey(kCheckImagerKey);
    // The access rights have to be set before OpenKey, which uses them.
    reg.AccessMask.key_ALL_ACCESS = false;
    reg.AccessMask.key_READ = true;
    if (reg.OpenKey(false)) return reg.ReadString(kImageFolderValue);
  } catch (...) {
  }
  return {};
}

bool SetCheckImageFolder(const std::string& folder) {
  try {
    TOUReg reg;
    reg.RootKey = hkey_CURRENT_USER;
    reg.SetKey(kCheckImagerKey);
    if (!reg.OpenKey(true)) return false;
    reg.WriteString(kImageFolderValue, folder);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace quorlen
