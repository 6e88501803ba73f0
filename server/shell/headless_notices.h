#pragma once
// On a platform without windows (a headless run), Qt says for every window
// shown that the platform cannot raise it or pass on its size hints: notices
// nobody can act on, which would bury the server's own messages on standard
// error. Every other message of Qt goes where it went before.
namespace quorlen {

void DropHeadlessPlatformNotices();

}  // namespace quorlen
