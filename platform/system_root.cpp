#include "platform/system_root.h"

#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/root_modes.h"
#include "platform/settings_pass.h"

namespace quorlen {

namespace {

std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The existing entry of `folder` whose name equals `name` without regard to
// case; `name` itself when there is none. An exact match always wins.
std::string ResolveComponent(const std::string& folder, const std::string& name) {
  const std::string base = folder.empty() ? "." : folder;
  if (name == "." || name == ".." || Exists(JoinPath(base, name))) return name;
  DIR* dir = ::opendir(base.c_str());
  if (dir == nullptr) return name;
  std::string found = name;
  while (dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// A path of this machine, written as MapPath would give it back, that exists
// as it is spelled: every component is then its own existing spelling.
bool ExistsAsSpelled(const std::string& path) {
  return path.size() > 1 && path[0] == '/' && path.back() != '/' && path.find('\\') == std::string::npos &&
         path.find("//") == std::string::npos && Exists(path);
}


// Paths mapped by passes of the request loop, kept across passes for as long
// as a look lasts (settings_pass.h), for every thread: a drain maps the same
// few settings files and folders for each request. Keyed by the system root
// too, which a drive path maps below.
struct TMapping {
  std::string mapped;
  std::int64_t lookedAt = 0;
};

// Enough for the settings files and folders of a thousand merchants; a
// process that maps ever new names (one per request) stays bounded.
constexpr std::size_t kMaxMappings = 8192;

std::mutex& MappingMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<std::string, TMapping>& Mappings() {
  static std::unordered_map<std::string, TMapping> mappings;
  return mappings;
}

// A path of this machine maps the same under any root.
std::string MappingKey(const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : QuorlenRoot() + '\0' + path;
}

bool RecallMapping(const std::string& path, std::string& mapped) {
  if (!TSettingsPass::Open()) return false;
  const std::string key = MappingKey(path);
  std::lock_guard<std::mutex> lock(MappingMutex());
  const auto it = Mappings().find(key);
  if (it == Mappings().end() || !TSettingsPass::StillFresh(it->second.lookedAt)) return false;
  mapped = it->second.mapped;
  return true;
}

// Remembered from a pass's look; outside a pass there is no time to keep it
// by, and what was remembered goes, so that the next pass looks again.
void RememberMapping(const std::string& path, const std::string& mapped) {
  std::int64_t began = 0;
  const bool inPass = TSettingsPass::BeganAt(began);
  const std::string key = MappingKey(path);
  std::lock_guard<std::mutex> lock(MappingMutex());
  auto& remembered = Mappings();
  if (!inPass) {
    remembered.erase(key);
    return;
  }
  if (remembered.size() >= kMaxMappings && !remembered.contains(key)) {
    std::erase_if(remembered, [](const auto& entry) { return !TSettingsPass::StillFresh(entry.second.lookedAt); });
    if (remembered.size() >= kMaxMappings) remembered.clear();
  }
  remembered[key] = TMapping{mapped, began};
}

std::string ResolvePath(const std::string& path) {
  if (ExistsAsSpelled(path)) return path;
  std::string prefix;
  std::string rest = path;
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (drive) {
    prefix = QuorlenRoot();
    const char letter = static_cast<char>(path[0] & ~0x20);
    if (letter != 'C') prefix = JoinPath(prefix, std::string(1, letter));
    rest = path.substr(2);
  } else if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
    prefix = "/";
  }
  const std::vector<std::string> parts = SplitComponents(rest);
  std::string result = prefix;
  // The folder as spelled exists: each of its components is then its own
  // spelling, and only the last one needs looking for.
  if (parts.size() >= 2) {
    std::string folder = prefix;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) folder = folder.empty() ? parts[i] : JoinPath(folder, parts[i]);
    if (Exists(folder)) return JoinPath(folder, ResolveComponent(folder, parts.back()));
  }
  bool resolving = true;
  for (const std::string& part : parts) {
    const std::string name = resolving ? ResolveComponent(result, part) : part;
    if (resolving && !Exists(JoinPath(result.empty() ? "." : result, name))) resolving = false;
    result = result.empty() ? name : JoinPath(result, name);
  }
  if (result.empty()) return prefix.empty() ? path : prefix;
  return result;
}

}  // namespace

std::string QuorlenRoot() {
  if (const char* root = std::getenv("QUORLEN_ROOT"); root != nullptr && *root != '\0') {
    std::string r = root;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
  }
  if (::geteuid() == 0) return "/var/lib/quorlen";
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') {
    return std::string(data) + "/quorlen";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "/tmp") + "/.local/share/quorlen";
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  std::string joined = folder;
  std::string rest = name;
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  if (joined.back() != '/') joined += '/';
  return joined + rest;
}

std::string MapPath(const std::string& path) {
  std::string mapped;
  if (TSettingsPass::Recall(TSettingsPass::kMappedPath, path, mapped)) return mapped;
  if (!RecallMapping(path, mapped)) {
    mapped = ResolvePath(path);
    RememberMapping(path, mapped);
  }
  TSettingsPass::Remember(TSettingsPass::kMappedPath, path, mapped);
  return mapped;
}

std::string MapPathNow(const std::string& path) {
  const std::string mapped = ResolvePath(path);
  // What the disk says now serves the passes that follow too.
  RememberMapping(path, mapped);
  TSettingsPass::Remember(TSettingsPass::kMappedPath, path, mapped);
  return mapped;
}

void ForgetMappedPath(const std::string& mapped) {
  // The caller may map its path again at once, in the same pass.
  TSettingsPass::Forget(TSettingsPass::kMappedPath);
  std::lock_guard<std::mutex> lock(MappingMutex());
  auto& remembered = Mappings();
  for (auto it = remembered.begin(); it != remembered.end();) {
    const std::string& given = it->second.mapped;
    // The path itself or one of its folders.
    const bool within = mapped.size() >= given.size() && mapped.compare(0, given.size(), given) == 0 &&
                        (mapped.size() == given.size() || mapped[given.size()] == '/' || given == "/");
    it = within ? remembered.erase(it) : std::next(it);
  }
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& folder, unsigned mode) {
  if (folder.empty()) return false;
  if (DirectoryExists(folder)) {
    BringToModel(folder, mode);
    return true;
  }
  std::string partial = folder[0] == '/' ? "/" : "";
  const std::vector<std::string> parts = SplitComponents(folder);
  const std::string root = QuorlenRoot();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    partial = partial.empty() ? parts[i] : JoinPath(partial, parts[i]);
    if (DirectoryExists(partial)) continue;
    // Only the folder asked for takes its own mode: one made on the way to it
    // inside the system root (Quorlen/History for a private folder below it)
    // is a folder of the root's table, whoever makes it.
    const bool onTheWay = i + 1 < parts.size();
    const bool inRoot = partial == root || partial.rfind(root + "/", 0) == 0;
    const unsigned made = onTheWay && inRoot ? kRootFolderMode : mode;
    if (::mkdir(partial.c_str(), made & 0777) != 0) {
      if (errno != EEXIST) return false;
      continue;
    }
    // The mode given, not what the umask leaves of it; setgid too, which
    // mkdir does not take but inherits from a setgid parent. Changed only
    // when it differs: a service barred from setting setgid bits still
    // makes its folders below a setgid root.
    struct stat st {};
    if (::stat(partial.c_str(), &st) == 0 && (st.st_mode & 07777) != made) (void)::chmod(partial.c_str(), made);
  }
  return DirectoryExists(folder);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string ShownPath(const std::string& stored) {
  const bool drivePath = stored.size() >= 3 && std::isalpha(static_cast<unsigned char>(stored[0])) &&
                         stored[1] == ':' && (stored[2] == '\\' || stored[2] == '/');
  return drivePath ? MapPath(stored) : stored;
}

}  // namespace quorlen
