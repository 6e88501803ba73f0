#pragma once
// The position (1 to 6) of the logged-in user among the six user records;
// the report, settlement and look-up windows read the user's rights through it.
namespace quorlen {

int CurrentUserIndex();
void SetCurrentUserIndex(int index);

}  // namespace quorlen
