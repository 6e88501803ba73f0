#pragma once
// The XML data packet that answers report queries: the one writer and the one
// reader of the whole system. A packet is a table: the processing instruction
// XML VERSION="1", then DATAPACKET (VERSION "1") holding RESULT/SUCCESS ("T",
// or "F" for a failed list), META with one FIELD (NAME, DATATYPE "string")
// per field, and ROWDATA with one ROW per row carrying every field as an
// attribute in field order.
//
// Card data never lies in clear in a transaction folder: the fields marked as
// card data are written encrypted with TQVEncrypt under the card-data key and
// decrypted in memory by the reader. Rows stream to and from the file, so a
// packet of a million rows costs about one row in memory.
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen {

class TQVEncrypt;

struct TDataPacketField {
  const char* Name;
  bool CardData = false;  // encrypted in the file
};

class TDataPacketWriter {
 public:
  // Creates (replaces) the file and writes the packet's head. Raises
  // EQuorlenError when the file cannot be created.
  TDataPacketWriter(const std::string& path, std::span<const TDataPacketField> fields);
  ~TDataPacketWriter();
  TDataPacketWriter(const TDataPacketWriter&) = delete;
  TDataPacketWriter& operator=(const TDataPacketWriter&) = delete;

  // One ROW; `values` in field order (missing ones are written empty).
  void AddRow(std::span<const std::string> values);
  // RESULT/SUCCESS will say "F".
  void MarkFailed() { failed_ = true; }
  // Ends the document and closes the file; false when it could not be written whole.
  [[nodiscard]] bool Close();

 private:
  void Put(std::string_view text);
  void PutEscaped(std::string_view text);

  std::FILE* file_ = nullptr;
  std::span<const TDataPacketField> fields_;
  std::unique_ptr<TQVEncrypt> encryptor_;
  long successOffset_ = 0;
  bool failed_ = false;
  bool writeError_ = false;
  std::string buffer_;
};

// Writes a packet as an answer file and puts it in place: the packet goes to
// folder + name + ".qvh" (folder and name joined as they are), the query's
// hold files folder + name + ".QVXMLHLD" and ".HLD" are deleted, and the
// temporary file is renamed to folder + name + "." + extension, replacing an
// older answer in one step. True once the answer is in place; nothing is
// left behind when it is not.
[[nodiscard]] bool PlaceDataPacket(const std::string& folder, const std::string& name, const std::string& extension,
                                   std::span<const TDataPacketField> fields,
                                   const std::function<void(TDataPacketWriter&)>& writeRows);

// What a reader gets of a packet.
struct TDataPacketRead {
  bool Loaded = false;  // the file was read as a packet
  std::string Success;  // RESULT/SUCCESS's text, for callers that want it
  int Rows = 0;
};

// Reads the ROWs of "/DATAPACKET/ROWDATA/ROW" in document order and hands
// each to `onRow` with the values of the wanted fields in their order (a
// missing attribute reads as empty; card data decrypted). META is not
// examined. A file that cannot be read or is not well-formed gives
// Loaded = false, after the rows before the fault were handed out.
TDataPacketRead ReadDataPacket(const std::string& path, std::span<const TDataPacketField> fields,
                               const std::function<void(const std::vector<std::string>&)>& onRow);

// The packet fields of the card transaction detail and of the gift detail.
std::span<const TDataPacketField> DetailPacketFields();
std::span<const TDataPacketField> GiftDetailPacketFields();

}  // namespace quorlen
