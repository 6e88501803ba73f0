#pragma once
// A request file is whole before the server can see it: it is written under a
// hidden name (one beginning with '.', which the server's queue never takes)
// and then given its final name only while no file of that name exists, so a
// pending request is never replaced and never read half written.
#include <string>

namespace quorlen {

class TPendingRequestFile {
 public:
  // Writes the content, synced, into a new hidden file of the folder. Raises
  // EQuorlenError ("Cannot create file ...") when it cannot, leaving nothing.
  TPendingRequestFile(const std::string& folder, const std::string& content);
  // Removes the hidden file unless it was placed.
  ~TPendingRequestFile();
  TPendingRequestFile(const TPendingRequestFile&) = delete;
  TPendingRequestFile& operator=(const TPendingRequestFile&) = delete;

  // Gives the file the path as its name; false when a file of that name
  // exists. Raises EQuorlenError for any other failure.
  [[nodiscard]] bool PlaceAs(const std::string& path);

 private:
  std::string hidden_;
  bool placed_ = false;
};

}  // namespace quorlen
