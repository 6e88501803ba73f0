#pragma once
// Puts the window system behind the core's services: message boxes become
// QMessageBoxes, documents print through Qt, waits for a child program keep
// the windows responsive and the EFSNet status window shows. Called once by
// each program with windows, after its QApplication exists.
namespace quorlen {

void InstallQtServices();

}  // namespace quorlen
