#include "platform/xdg_autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system_root.h"

namespace quorlen {

namespace {

// Value names may hold any character and compare without case; the file name
// keeps letters (in lower case), digits, '-', '_' and '.', and escapes the
// rest, so two names never share a file and none leaves the folder.
std::string FileNameFor(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string file = "quorlen-";
  for (unsigned char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || (c == '.' && file.size() > 8);
    if (plain) {
      file += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else {
      file += '%';
      file += hex[c >> 4];
      file += hex[c & 15];
    }
  }
  return file + ".desktop";
}

// The Exec key's quoting: the whole program as one quoted argument. Inside the
// quotes '"', '`', '$' and the backslash take a backslash, and the entry's own string
// escaping then doubles every backslash; '%' is doubled for the field codes.
std::string QuoteExec(const std::string& program) {
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$') {
      quoted += "\\\\";
      quoted += c;
    } else if (c == '\\') {
      quoted += "\\\\\\\\";
    } else if (c == '%') {
      quoted += "%%";
    } else if (c != '\n' && c != '\r') {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  return line;
}

}  // namespace

std::string AutostartFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    return JoinPath(config, "autostart");
  }
  const char* home = std::getenv("HOME");
  return JoinPath(JoinPath(home != nullptr && *home != '\0' ? home : "/tmp", ".config"), "autostart");
}

std::string AutostartEntryPath(const std::string& name) {
  return JoinPath(AutostartFolder(), FileNameFor(name));
}

bool WriteAutostartEntry(const std::string& name, const std::string& program) {
  const std::string text = "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=" + OneLine(name) + "\n"
                           "Exec=" + QuoteExec(program) + "\n"
                           "Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n";
  return WriteFileAtomic(AutostartEntryPath(name), text);
}

bool RemoveAutostartEntry(const std::string& name) {
  return ::unlink(AutostartEntryPath(name).c_str()) == 0 || errno == ENOENT;
}

}  // namespace quorlen
