#pragma once
// The processor links this library has, as the makers the server installs
// at start-up; a link not made here stays the unavailable one.
#include "server/processors/base/processor_link_factory.h"

namespace quorlen {

TProcessorLinkFactory ServerProcessorLinks();

}  // namespace quorlen
