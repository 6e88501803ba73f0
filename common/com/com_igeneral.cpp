/*
 * Expands each server's own method list into the marshalling of its IGeneral, inside that server's
 * namespace, naming CreateGeneralObject.
 */
#include "common/com/com_igeneral.h"

#include "common/com/com_marshal.h"

namespace quorlen {

namespace kdrcom {
QUORLEN_COM_MARSHALLING(IGeneral, QUORLEN_KDRCOM_IGENERAL_METHODS, CreateGeneralObject)
}  // namespace kdrcom

namespace fennickcom {
QUORLEN_COM_MARSHALLING(IGeneral, QUORLEN_FENNICKCOM_IGENERAL_METHODS, CreateGeneralObject)
}  // namespace fennickcom

}  // namespace quorlen
