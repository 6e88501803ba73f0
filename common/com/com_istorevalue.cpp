/*
 * Generates IStoreValue's method table, client proxy and creation function from its method list.
 */
#include "common/com/com_istorevalue.h"

#include "common/com/com_marshal.h"

namespace quorlen {

QUORLEN_COM_MARSHALLING(IStoreValue, QUORLEN_ISTOREVALUE_METHODS, CreateStoreValueObject)

}  // namespace quorlen
