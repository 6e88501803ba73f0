/*
 * Expands the ILoyalty method list into its marshalling, naming CreateLoyaltyObject.
 */
#include "common/com/com_iloyalty.h"

#include "common/com/com_marshal.h"

namespace quorlen {

QUORLEN_COM_MARSHALLING(ILoyalty, QUORLEN_ILOYALTY_METHODS, CreateLoyaltyObject)

}  // namespace quorlen
