#pragma once
// The one test of a frame after a request against what its answer echoes
// (kFZAnswerEchoes, response_tables.h): the frame is that request's answer
// unless an echoed field names another request (another kind, register,
// batch, reference number, card or amount: a copy of an earlier answer on
// the held line).
#include <array>
#include <string>
#include <string_view>

#include "FZCom/messages/request.h"
#include "FZCom/messages/response.h"

namespace quorlen {

// A request's own values of the fields its answer echoes, by field.
TFZAnswerValues FZEchoValuesOf(const CFZRequest& request, const std::string& code);

// True when the frame, read whole by its own code's layout, echoes a field
// that names another request than the one of `own` (FZEchoValuesOf): a
// different kind, or a field of the request's row that is not the request's.
// A field the host left empty, or the request sent empty, tells nothing. A frame that cannot be
// read names none: it is refused as the answer.
bool FZNamesAnother(std::string_view frame, const TFZAnswerValues& own);

// The account number an echoed account header carries (after its entry letter).
std::string FZEchoedAccount(const std::string& accountHeader);

}  // namespace quorlen
