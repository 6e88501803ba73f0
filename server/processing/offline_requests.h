#pragma once
// The server's one offline file, "Offline\Offline.req" below the installation
// folder: the request line of every transaction approved while offline
// processing was on, kept for sending again when it is switched off. The
// lines hold card data, so each is stored encrypted under the card-data key
// and is plain only in memory.
#include <string>
#include <vector>

namespace quorlen {

// The file's path on this machine.
std::string OfflineRequestFilePath();

// Adds one request line at the end of the file (folder and file made when
// missing; the file is rewritten whole, readable by its owner only). Raises
// EQuorlenError when the line could not be encrypted or stored, so that no
// transaction is approved whose line was not kept.
void AppendOfflineRequestLine(const std::string& line);
// The same for several lines at once: all of them are stored, or none.
void AppendOfflineRequestLines(const std::vector<std::string>& lines);

// The stored lines in their order as stored (encrypted), blank ones left
// out: counted without a key. False when the file cannot be read.
[[nodiscard]] bool ReadStoredOfflineLines(std::vector<std::string>& stored);

// The stored lines in their order, decrypted. False when the file cannot be
// read or a line does not decrypt (the lines that do are still given).
[[nodiscard]] bool ReadOfflineRequestLines(std::vector<std::string>& lines);

}  // namespace quorlen
