#pragma once
// FennickCom's classes: CStoreValue serves IStoreValue and CGeneral
// (fz_general.h) serves IGeneral. Until its transactions are built, every
// method of CStoreValue answers 0x80040028, FennickCom's "Unknown Error", so
// a caller never takes a call that did nothing for a completed one.
#include "FZCom/com/fz_general.h"
#include "common/com/com_istorevalue.h"
#include "common/com/com_method_list.h"

namespace quorlen {

inline constexpr HRESULT kFennickComNotServed = MakeHResult(0x80040028);

// A row of a method list as an override that answers kFennickComNotServed;
// its arguments are unnamed, as nothing reads them.
#define QUORLEN_FZCOM_UNNAMED(Type, name) Type
#define QUORLEN_FZCOM_NOT_SERVED(Name, ...) \
  HRESULT Name(QUORLEN_COM_MAP(QUORLEN_FZCOM_UNNAMED, __VA_ARGS__)) override { return kFennickComNotServed; }

class CStoreValue final : public IStoreValue {
 public:
  QUORLEN_ISTOREVALUE_METHODS(QUORLEN_FZCOM_NOT_SERVED)
};

}  // namespace quorlen
