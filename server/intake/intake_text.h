#pragma once
// Lines of the request texts (SplitTextLines); their codes, extensions and
// names compare in upper case (UpperCase), byte by byte, whatever the locale.
// Both are the system's plain text handling, shared with the terminal.
#include "platform/ascii_text.h"
