#pragma once
// Small, stateless services the server-side units need from the machine:
// where the installation lives, whether the processing server runs, opening a
// document, running a program to its end, appending a line to a text file.
#include <string>
#include <vector>

namespace quorlen {

// The installation folder, without a trailing separator: the registry's
// "INSTALLDIR" of HKEY_LOCAL_MACHINE "SOFTWARE\Quorlen" mapped to this machine,
// or, when that is missing or empty, <system root>/Quorlen. Never fails.
std::string InstallDir();

// True while some process holds the server's lock. Only asks; never takes it.
bool IsServerRunning();

// The name of the server's lock.
inline constexpr const char* kServerLockName = "Global\\Quorlen Server Exclusive";

// The program that starts the server again after it has ended (a key change).
inline constexpr const char* kRestartProgramFile = "RivuvirUR.exe";

// The path of one of the system's programs ("QorlnSrv.exe", "QVUpgrade.exe",
// "C:\TWL\KDRConfigModem.exe"): the programs are installed beside the running
// program's own file, under their names without ".exe".
std::string ProgramPath(const std::string& name);

// Where ShellOpenInInstallDir finds `file`: a relative name in the
// installation folder; a program of the system named "X.exe" is always the
// one of ProgramPath, never a file of the folder the group writes.
std::string InstallDirFilePath(const std::string& file);

// Opens a document with the desktop's opener, as a document (never run,
// whatever its mode), the installation folder as working folder. A program
// of the system named "X.exe" is the one of ProgramPath, started only when
// it may run (program_trust.h; a refusal is traced). Nothing else is reported;
// callers test for the file first where it matters.
void ShellOpenInInstallDir(const std::string& file);

// Starts a program with its arguments (no shell) and waits until it ends,
// keeping the caller's windows responsive. "X.exe" is the one of ProgramPath;
// a program that may not run (program_trust.h) is traced and not started. An
// empty program does nothing; one that cannot be started is not reported.
void RunAndWait(const std::string& program, const std::vector<std::string>& parameters = {});

// Appends the text and CR LF to a file in one write, creating the file when
// missing. Nothing is reported when it cannot be written.
void AppendLineToFile(const std::string& path, const std::string& text);

}  // namespace quorlen
