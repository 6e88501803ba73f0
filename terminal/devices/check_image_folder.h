#pragma once
// Where the check imager keeps the check images it has taken until they are
// uploaded: the value "Image Folder" of the current user's registry key
// "Software\Check Imager Device". The settlement counts the "*.tif" files
// found there.
#include <string>

namespace quorlen {

inline constexpr const char* kCheckImagerKey = "Software\\Check Imager Device";
inline constexpr const char* kImageFolderValue = "Image Folder";

// The folder as stored (empty when the key or value is missing); the key is
// only opened for reading, never created.
std::string CheckImageFolder();
// Stores the folder, creating the key when missing; false when it cannot be written.
bool SetCheckImageFolder(const std::string& folder);

}  // namespace quorlen
