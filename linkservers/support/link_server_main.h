#pragma once
// The start of a local server program (KdrCom, FennickCom) before its work:
// "/RegServer" and "/UnregServer" (also with '-', in any case) are its
// switches; --help and --version are answered; an unknown switch that begins
// with '-' ends it with status 2; another argument is passed over with a word
// on standard error, as the registration scan passes it over; a system root
// out of reach ends it with status 1. -1: the program goes on.
#include <string>
#include <vector>

namespace quorlen {

int StartLinkServerProgram(const char* program, const char* description,
                           const std::vector<std::string>& argumentsAfterProgram);

}  // namespace quorlen
