/*
 * Expands the IRetail method list into its marshalling, naming CreateRetailObject.
 */
#include "common/com/com_iretail.h"

#include "common/com/com_marshal.h"

namespace quorlen {

QUORLEN_COM_MARSHALLING(IRetail, QUORLEN_IRETAIL_METHODS, CreateRetailObject)

}  // namespace quorlen
