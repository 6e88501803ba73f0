#pragma once
// Whether the connection to the display the program's windows are on broke
// (the X server ended with the desktop session, or was killed). Qt's X11
// platform ends the program with status 1 the moment its event processing
// meets a broken connection, whatever the program has in hand; a program
// that must finish its work first looks here before it lets Qt process
// events. False on every other platform.
namespace quorlen {

bool DisplayConnectionBroken();

}  // namespace quorlen
