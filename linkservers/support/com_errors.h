#pragma once
// The error vocabulary of a local server's interfaces and its reporting: one
// table of rows joining an internal result code, the HRESULT a method returns
// for it, the id of its text in the server's string table and the text. The
// look-ups walk a table; KdrCom's is below, FennickCom's is a second table of
// the same form. The text of a failure's string id becomes the error
// description of the call, which the local-server layer sends back with it.
#include <cstdint>
#include <span>
#include <string>

#include "platform/local_server/hresult.h"

namespace quorlen {

struct TComErrorRow {
  std::int32_t Code;  // 0: no internal code (a text only, or an HRESULT methods return directly)
  HRESULT Result;     // 0: a string that is no error text
  int StringId;
  const char* Text;
};

struct TComErrorVocabulary {
  std::span<const TComErrorRow> Rows;
  // What a code outside the table gives: a failure, never a success code.
  HRESULT Unknown;
};

// KdrCom's table: the 71 internal codes (-1001 to -1045, -2001 to -2006, -3001
// to -3004, -4000 to -4015), 0x80040416 (id 173, no code), and the server's
// name (100) and version text (132).
const TComErrorVocabulary& KdrComErrors();

inline constexpr int kKdrComNameStringId = 100;
inline constexpr int kKdrComVersionStringId = 132;
// "Unknown Error.", also the answer of every guarded method after a caught failure.
inline constexpr HRESULT kUnknownErrorResult = MakeHResult(0x80040028);

// 0 gives S_OK; a code of the table gives its HRESULT; any other code gives
// the vocabulary's Unknown.
HRESULT MapResultToHResult(std::int32_t code, const TComErrorVocabulary& vocabulary = KdrComErrors());
// The string id of a failure HRESULT of the table, 0 for any other value.
int ErrorStringId(HRESULT result, const TComErrorVocabulary& vocabulary = KdrComErrors());
// The text of a string id, empty for an id the table does not hold.
std::string LoadComString(int stringId, const TComErrorVocabulary& vocabulary = KdrComErrors());

// Reports the failures of one method call in one vocabulary.
class CComErrorReporter {
 public:
  explicit CComErrorReporter(const TComErrorVocabulary& vocabulary = KdrComErrors()) : vocabulary_(vocabulary) {}

  // Makes the text of the HRESULT's string id the call's error description.
  // 0 and an HRESULT without a text (S_FALSE among them) set nothing, so a
  // description set earlier stays.
  void ReportComError(HRESULT result) const;
  // The same for a string id; id 0 sets nothing.
  void SetErrorInfoFromString(int stringId) const;

 private:
  const TComErrorVocabulary& vocabulary_;
};

// CComErrorReporter().ReportComError(result) in KdrCom's vocabulary.
void ReportComError(HRESULT result);

}  // namespace quorlen
