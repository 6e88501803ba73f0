#pragma once
// KdrCom's dialect of the shared line: its settings, its log switch, its
// modem folder and its traffic log.
#include "linkservers/link/link_dialect.h"

namespace quorlen {

const TLinkDialect& KdrComLink();

}  // namespace quorlen
