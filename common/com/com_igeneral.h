#pragma once
// IGeneral: control of a local server's host link (start, stop, dropping the
// line, rolling the record files over, the version text, the settings
// dialog), and the request line that the server's next call serves
// (SetRequestLine: its journal entry and row carry it, call_journal.h); and
// KdrCom's alone, the moment its link read the answer to the reversal it
// served last (GetReversalAnswerMoment, reversal_answer_moment.h), and the
// sale the next call refunds when it is a return by reference
// (SetRefundedSale, refunded_sale_mark.h). Both servers have one, with their own identity: they differ in the
// slot of the version text and in the name of the settings method, so each
// has its own declaration below. Methods return S_OK or a failure code whose
// error text is in the caller's last-error slot.
#include <memory>
#include <span>
#include <string>

#include "common/com/com_method_list.h"
#include "common/com/com_types.h"
#include "platform/local_server/remote_object.h"

namespace quorlen {

struct TComMethod;

namespace kdrcom {

inline constexpr const char* kGeneralClass = "KdrCom.General";

// What the server hands as the request line before the hold-line timer's
// totals review: no request line at all, but the mark that the next call is
// the keep-alive, which keeps the held line and leaves no row. Neither form
// of a request line (letters, or an identity with '@') can take this text.
inline constexpr const char* kHoldLineKeepAlive = "#hold-line keep-alive";

// The methods of IGeneral: a row each, in slot order (com_method_list.h).
#define QUORLEN_KDRCOM_IGENERAL_METHODS(METHOD)         \
  METHOD(StartServer)                                   \
  METHOD(StopServer)                                    \
  METHOD(CreateTransHistory)                            \
  METHOD(GetVersionInfo, (ComTextRef, pvarVersionInfo)) \
  METHOD(ConfigureKdrCom)                               \
  METHOD(DropLine)                                      \
  METHOD(SetRequestLine, (ComText, bstrRequestLine))    \
  METHOD(GetReversalAnswerMoment, (ComTextRef, pvarMoment)) \
  METHOD(SetRefundedSale, (ComText, bstrSale))

class IGeneral {
 public:
  virtual ~IGeneral() = default;

  QUORLEN_KDRCOM_IGENERAL_METHODS(QUORLEN_COM_PURE_VIRTUAL)
};

std::span<const TComMethod> ComMethodsOf(const IGeneral*);

HRESULT CreateGeneralObject(const std::string& classId, std::shared_ptr<IGeneral>& object,
                            const TCreateOptions& options = {});

}  // namespace kdrcom

namespace fennickcom {

inline constexpr const char* kGeneralClass = "FennickCom.General";

// The methods of IGeneral: a row each, in slot order (com_method_list.h).
#define QUORLEN_FENNICKCOM_IGENERAL_METHODS(METHOD)     \
  METHOD(StartServer)                                   \
  METHOD(StopServer)                                    \
  METHOD(CreateTransHistory)                            \
  METHOD(ConfigureFZCom)                                \
  METHOD(GetVersionInfo, (ComTextRef, pvarVersionInfo)) \
  METHOD(DropLine)                                      \
  METHOD(SetRequestLine, (ComText, bstrRequestLine))

class IGeneral {
 public:
  virtual ~IGeneral() = default;

  QUORLEN_FENNICKCOM_IGENERAL_METHODS(QUORLEN_COM_PURE_VIRTUAL)
};

std::span<const TComMethod> ComMethodsOf(const IGeneral*);

HRESULT CreateGeneralObject(const std::string& classId, std::shared_ptr<IGeneral>& object,
                            const TCreateOptions& options = {});

}  // namespace fennickcom

}  // namespace quorlen
