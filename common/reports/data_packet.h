#pragma once
// The one data-packet writer and reader lives beside the transaction
// database, so that every list of the shared library can read its packet.
#include "common/store/data_packet.h"
