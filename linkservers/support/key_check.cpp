#include "linkservers/support/key_check.h"

#include "common/crypto/qv_encrypt.h"
#include "common/store/card_key_ready.h"
#include "linkservers/support/videre_binding.h"
#include "platform/error_info.h"

namespace quorlen {

HRESULT RefuseWithoutKey(const std::string& operation, const std::string& eventSource) {
  // Asked through the library the rows are written with: it keeps a key of
  // its own, fetched at its first call. When it has none, the program's own
  // fetch says why (not running, or someone it does not trust on the port).
  const auto probe = [] {
    std::string encrypted;
    if (CVIDere().EncryptString("0", "", encrypted)) return true;
    (void)TQVEncrypt();
    return false;
  };
  std::string text;
  if (CardDataKeyReady(operation, eventSource, text, probe)) return S_OK;
  SetThreadErrorInfo(text);
  return MakeHResult(0x80040011);
}

}  // namespace quorlen
