#include "linkservers/support/key_check.h"

#include "common/crypto/encryption_key.h"
#include "common/crypto/key_unavailable.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/card_key_ready.h"
#include "linkservers/support/key_wait_watch.h"
#include "linkservers/support/videre_binding.h"
#include "platform/clock.h"
#include "platform/error_info.h"

namespace quorlen {

namespace {

bool LibraryEncrypts() {
  std::string encrypted;
  return CVIDere().EncryptString("0", "", encrypted);
}

}  // namespace

HRESULT RefuseWithoutKey(const std::string& operation, TLinkServer link) {
  const std::string eventSource = LinkServerName(link);
  // Asked through the library the rows are written with: it keeps a key of
  // its own, fetched at its first call, and asks the service again while it
  // has none. When it has none, why is asked of the service afresh by the
  // program's own fetch (its key may be from before), which raises with what
  // is so: not running, not trusted, the key lost or another, or no answer
  // within the wait. A service that answers it now is asked once more
  // through the library.
  const auto probe = [] {
    const auto began = MonotonicNow();
    if (LibraryEncrypts()) return true;
    // The library waited the whole wait already: the call is not held for
    // a second wait as long, so it stays bounded as every other wait is.
    if (MonotonicNow() - began >= KeyServiceWaitLimit) throw EKeyUnavailable(kKeyServiceSlowText);
    RearmKeyFetch();
    (void)TQVEncrypt();
    if (LibraryEncrypts()) return true;
    throw EKeyUnavailable("The card data key cannot be read: the encryption library " + VidereLibraryPath() +
                          " cannot encrypt");
  };
  std::string text;
  const TKeyWaitWatch watch(link);
  if (CardDataKeyReady(operation, eventSource, text, probe)) return S_OK;
  SetThreadErrorInfo(text);
  return MakeHResult(0x80040011);
}

}  // namespace quorlen
