/*
 * Keeps a tree of keys and values in one INI file per root. A key object holds just its root, path
 * and access rights; each call loads the root's file anew and so sees what other processes wrote.
 * A change takes the root's WriteLock first, then loads the file, edits it in memory and writes it
 * back; loading before locking could undo another writer's change. Names and data pass through
 * Escape on the way in and Unescape on the way out. Entries whose name starts with an unescaped
 * '%' hold value kinds and hive origins beside the values.
 */
#include "platform/registry_store.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iterator>

#include "platform/ascii_text.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "platform/xdg_autostart.h"

namespace quorlen {

namespace {

struct RootName {
  TRegistryRoot root;
  const char* name;
};

constexpr RootName kRootNames[] = {
    {TRegistryRoot::ClassesRoot, "HKEY_CLASSES_ROOT"},
    {TRegistryRoot::CurrentUser, "HKEY_CURRENT_USER"},
    {TRegistryRoot::LocalMachine, "HKEY_LOCAL_MACHINE"},
    {TRegistryRoot::Users, "HKEY_USERS"},
};

// A key path without the trailing backslashes a caller may leave on it.
std::string NormalisedPath(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '\\') p.pop_back();
  return p;
}

bool HasHex(const std::string& s, size_t i) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
  return i + 2 < s.size() && hex(s[i + 1]) && hex(s[i + 2]);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Names and data are stored as they are, except for the few characters an INI
// line cannot hold: '%', control characters and blanks at either end (and, in
// names, '=' and a leading ';', '[' or '@'), which are written as %XX. The
// empty (default) value name is written "@".
std::string Escape(const std::string& text, bool isName) {
  static const char* hex = "0123456789ABCDEF";
  if (isName && text.empty()) return "@";
  // The text between the outer blanks is [first, last): " a b " becomes "%20a b%20", its inner
  // blank untouched. For a text of blanks alone both ends meet at its size, so every blank is
  // escaped.
  size_t first = 0;
  while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
  size_t last = text.size();
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    bool escape = c == '%' || c < 0x20 || c == 0x7F || i < first || i >= last;
    // An '=' would end the name too early, and a leading ';' or '[' could make the line read as
    // something other than an entry. A leading '@' is escaped so that a value really named "@" is
    // stored as "%40" and stays apart from the default value.
    if (isName) escape = escape || c == '=' || (i == 0 && (c == ';' || c == '[' || c == '@'));
    if (escape) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Unescape(const std::string& text, bool isName) {
  if (isName && text == "@") return {};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits behind it is kept as it stands, so a text such as "50% off"
    // written into the file by hand is read unchanged.
    if (text[i] == '%' && HasHex(text, i)) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The root itself (empty path) always exists. Another key exists through its own section or
// through one below it: "A\B" alone is enough for "A". The backslash added to the prefix keeps a
// section "AB" from counting as a sub-key of "A".
bool KeyInFile(const TMemIniFile& file, const std::string& path) {
  if (path.empty() || file.SectionExists(path)) return true;
  const std::string prefix = path + "\\";
  for (const std::string& section : file.ReadSections()) {
    if (section.size() > prefix.size() && ::strncasecmp(section.c_str(), prefix.c_str(), prefix.size()) == 0) {
      return true;
    }
  }
  return false;
}

// Asks ahead of any change, creating nothing. The folder must be writable even when the file
// already is, because the new contents are written there under a temporary name.
bool MayWrite(TRegistryRoot root) {
  const std::string file = RegistryFilePath(root);
  const std::string folder = JoinPath(QuorlenRoot(), "registry");
  if (!DirectoryExists(folder)) {
    // The first writer creates the folder below a root it may write to.
    return ::access(QuorlenRoot().c_str(), W_OK) == 0 || !DirectoryExists(QuorlenRoot());
  }
  return ::access(folder.c_str(), W_OK) == 0 && (!FileExists(file) || ::access(file.c_str(), W_OK) == 0);
}

// Asking for any of these bits makes Open check the right to write. reg_access::Write (0x20006)
// shares 0x06 with them, while reg_access::Read (0x20019) shares none and so works for a user who
// can just read.
constexpr std::uint32_t kWriteRights = reg_access::SetValue | reg_access::CreateSubKey | reg_access::CreateLink;

// Serialises the read-change-write of one root's file across threads and
// processes; released when the object goes.
class WriteLock {
 public:
  explicit WriteLock(TRegistryRoot root) {
    const std::string folder = JoinPath(QuorlenRoot(), "registry");
    if (!ForceDirectories(folder)) return;
    // The lock is taken on a file of its own beside the data: a rewrite puts a new file in place
    // of the old one, and a lock held on the old one would not stop writers that open the new.
    fd_ = OpenFileSafely(JoinPath(folder, RegistryRootName(root)) + ".lock", O_RDWR, TFileMode{kGroupWriteFileMode},
                         kCreateWhenMissing);
    if (fd_ < 0) return;
    // flock belongs to the open file, and each WriteLock opens its own, so threads of one process
    // exclude each other too. For the same reason, taking a second lock on a root while holding
    // the first would wait forever. A wait broken by a signal is begun again.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        // Makes Held() answer false and keeps the destructor from closing the descriptor a second
        // time.
        fd_ = -1;
        return;
      }
    }
  }
  ~WriteLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Entries that are not values: '%' starts every stored name only as an escape
// of two hex digits, so "%T<stored name>" (the kind of a value other than plain
// text) and "%H" (the hive file a loaded key came from) cannot be value names.
constexpr const char* kHiveOrigin = "%H";
constexpr const char* kHiveTop = "@";

// The stored name "%41" is an escaped 'A' and hence a value; "%TCount" is a marker, since 'T' is
// no hex digit.
bool IsMarker(const std::string& stored) { return !stored.empty() && stored[0] == '%' && !HasHex(stored, 0); }
std::string TypeMarker(const std::string& stored) { return "%T" + stored; }

bool IsTextKind(std::uint32_t type) { return type == reg_type::Sz || type == reg_type::ExpandSz; }

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && ::strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

std::string ChildPath(const std::string& path, const std::string& name) {
  return path.empty() ? name : path + "\\" + name;
}

// Sections of the key and of every key below it, in file order.
std::vector<std::string> TreeSections(const TMemIniFile& file, const std::string& path) {
  std::vector<std::string> found;
  for (const std::string& section : file.ReadSections()) {
    // The backslash keeps "A\BC" out of the tree of "A\B". An empty path takes the sections of the
    // whole root.
    if (path.empty() || SameName(section, path) || StartsWithNoCase(section, path + "\\")) found.push_back(section);
  }
  return found;
}

// Makes an empty section by writing an entry and deleting it again, which relies on DeleteKey
// leaving the section behind. The root has an empty path and gets no section.
void EnsureSection(TMemIniFile& file, const std::string& section) {
  if (section.empty() || file.SectionExists(section)) return;
  file.WriteString(section, "%", "");
  file.DeleteKey(section, "%");
}

// Names of the direct sub-keys, also of keys that exist only as parents.
std::vector<std::string> SubKeyNames(const TMemIniFile& file, const std::string& path) {
  std::vector<std::string> names;
  const std::string prefix = path.empty() ? "" : path + "\\";
  for (const std::string& section : file.ReadSections()) {
    if (section.size() <= prefix.size() || !StartsWithNoCase(section, prefix)) continue;
    const std::string rest = section.substr(prefix.size());
    const std::string name = rest.substr(0, rest.find('\\'));
    // An empty name, from a doubled backslash, is treated as known and so skipped. For path "A"
    // the sections "A\B", "A\B\C" and "A\D\E" give "B" and "D", though "D" has no section of its
    // own.
    bool known = name.empty();
    for (const std::string& n : names) known = known || SameName(n, name);
    if (!known) names.push_back(name);
  }
  return names;
}

// Runs a change of one root's file under its lock; the change answers 0 to
// have the file written.
int ChangeRootFile(TRegistryRoot root, const std::function<int(TMemIniFile&)>& change) {
  WriteLock lock(root);
  if (!lock.Held()) return EACCES;
  TMemIniFile file(RegistryFilePath(root));
  const int error = change(file);
  // Leaving without UpdateFile drops the edits made in memory, so a change may give up half-way
  // and the root's file stays as it was.
  if (error != 0) return error;
  return file.UpdateFile() ? 0 : EIO;
}

void CopyEntries(const TMemIniFile& from, const std::string& fromSection, TMemIniFile& to,
                 const std::string& toSection) {
  EnsureSection(to, toSection);
  for (const std::string& stored : from.ReadSection(fromSection)) {
    // Names and data are copied in their stored form, without Unescape and Escape, and the kind
    // markers go along. The origin marker stays behind: it tells where this root loaded the key
    // from and is no part of the hive's contents.
    if (stored != kHiveOrigin) to.WriteString(toSection, stored, from.ReadString(fromSection, stored, ""));
  }
}

int WriteHive(const TMemIniFile& file, const std::string& path, const std::string& hivePath) {
  if (path.empty()) return EINVAL;
  TMemIniFile hive(hivePath);
  // The hive file may exist already; without this its old sections would be mixed with the saved
  // ones.
  hive.Clear();
  EnsureSection(hive, kHiveTop);
  for (const std::string& section : TreeSections(file, path)) {
    // Cutting by length works whatever the case of the section's letters: for path "A\B" the key
    // itself becomes "@" and "A\B\C" becomes "@\C".
    CopyEntries(file, section, hive, kHiveTop + section.substr(path.size()));
  }
  return hive.UpdateFile() ? 0 : EIO;
}

void EraseTree(TMemIniFile& file, const std::string& path) {
  // TreeSections gives a list of its own, so erasing sections does not disturb the walk.
  for (const std::string& section : TreeSections(file, path)) file.EraseSection(section);
  // The parent stays a key even when this was all that made it one.
  const size_t slash = path.rfind('\\');
  if (slash != std::string::npos) EnsureSection(file, path.substr(0, slash));
}

int ReadHive(TMemIniFile& file, const std::string& path, const std::string& hivePath) {
  if (path.empty()) return EINVAL;
  if (!FileExists(hivePath)) return ENOENT;
  const TMemIniFile hive(hivePath);
  // Both checks on the hive come before EraseTree, so a missing file or one without the top
  // section leaves the key's present contents alone.
  if (!hive.SectionExists(kHiveTop)) return EINVAL;
  EraseTree(file, path);
  for (const std::string& section : hive.ReadSections()) {
    if (section == kHiveTop || section.rfind(std::string(kHiveTop) + "\\", 0) == 0) {
      // Dropping the '@' puts the key's own path in its place: loaded at "A\B", the section "@\C"
      // becomes "A\B\C".
      CopyEntries(hive, section, file, path + section.substr(1));
    }
  }
  return 0;
}

// The bytes of a stored value as a caller sees them, with its kind.
void TypedData(const TMemIniFile& file, const std::string& path, const std::string& stored, std::uint32_t& type,
               std::string& data) {
  data = Unescape(file.ReadString(path, stored, ""), false);
  // A value without a marker is plain text, so a missing marker reads as reg_type::Sz.
  type = static_cast<std::uint32_t>(file.ReadInteger(path, TypeMarker(stored), reg_type::Sz));
  // The file holds texts without their closing NUL; it is added here, so a stored "ab" is handed
  // out as three bytes.
  if (IsTextKind(type)) data += '\0';
}

bool IsRunKey(TRegistryRoot root, const std::string& path) {
  return (root == TRegistryRoot::LocalMachine || root == TRegistryRoot::CurrentUser) &&
         SameName(path, kRunKeyPath);
}

}  // namespace

std::string RegistryRootName(TRegistryRoot root) {
  for (const RootName& r : kRootNames) {
    if (r.root == root) return r.name;
  }
  return "HKEY_LOCAL_MACHINE";
}

bool ParseRegistryRootName(const std::string& name, TRegistryRoot& root) {
  for (const RootName& r : kRootNames) {
    if (SameName(name, r.name)) {
      root = r.root;
      return true;
    }
  }
  return false;
}

std::string RegistryFilePath(TRegistryRoot root) {
  // Asked by every server settings object a request makes (the machine's
  // keys hold the auto-start value): kept for the system root it was made in.
  struct TKept {
    std::string quorlenRoot;
    std::string path;
  };
  thread_local TKept kept[4];
  const std::string quorlenRoot = QuorlenRoot();
  const auto index = static_cast<std::size_t>(root);
  // A root value outside the table has no slot in the cache, so its path is built on each call.
  if (index >= std::size(kept)) {
    return JoinPath(JoinPath(quorlenRoot, "registry"), RegistryRootName(root) + ".ini");
  }
  TKept& entry = kept[index];
  // A slot is filled on first use and rebuilt when the system root has changed since. Being
  // thread_local, the slots need no lock, and each thread notices the change by itself.
  if (entry.path.empty() || entry.quorlenRoot != quorlenRoot) {
    entry.path = JoinPath(JoinPath(quorlenRoot, "registry"), RegistryRootName(root) + ".ini");
    entry.quorlenRoot = quorlenRoot;
  }
  return entry.path;
}

std::unique_ptr<TRegistryKey> TRegistryKey::Open(TRegistryRoot root, const std::string& path,
                                                 std::uint32_t access, int& error) {
  const std::string key = NormalisedPath(path);
  const TMemIniFile file(RegistryFilePath(root));
  // Looked up before the right to write, so a missing key gives ENOENT even to a user who may not
  // write.
  if (!KeyInFile(file, key)) {
    error = ENOENT;
    return nullptr;
  }
  if ((access & kWriteRights) != 0 && !MayWrite(root)) {
    error = EACCES;
    return nullptr;
  }
  error = 0;
  // The constructor is private, which std::make_unique could not call.
  return std::unique_ptr<TRegistryKey>(new TRegistryKey(root, key, access));
}

std::unique_ptr<TRegistryKey> TRegistryKey::Create(TRegistryRoot root, const std::string& path,
                                                   std::uint32_t access, const std::string& /*className*/,
                                                   bool& created, int& error) {
  const std::string key = NormalisedPath(path);
  created = false;
  if (!MayWrite(root)) {
    // Without the right to write, an existing key can still be opened.
    auto existing = Open(root, key, access, error);
    // The key would have to be created here, which this user may not do, so the refusal is
    // reported and not the missing key.
    if (!existing && error == ENOENT) error = EACCES;
    return existing;
  }
  WriteLock lock(root);
  if (!lock.Held()) {
    error = EACCES;
    return nullptr;
  }
  TMemIniFile file(RegistryFilePath(root));
  // Looked up under the lock: of two processes creating the same key, just the first finds it
  // missing and reports it as created.
  if (!KeyInFile(file, key)) {
    // Each parent is a key of its own.
    size_t pos = 0;
    for (;;) {
      // Walks the path from the top: "A\B\C" gives "A", then "A\B", then, with no backslash left,
      // the whole key, after which the loop ends.
      pos = key.find('\\', pos);
      const std::string part = pos == std::string::npos ? key : key.substr(0, pos);
      if (!part.empty() && !file.SectionExists(part)) {
        // A bare "%" is no stored name (a '%' of a name is always escaped).
        file.WriteString(part, "%", "");  // makes the section...
        file.DeleteKey(part, "%");        // ...and leaves it empty
      }
      if (pos == std::string::npos) break;
      ++pos;
    }
    if (!file.UpdateFile()) {
      error = EIO;
      return nullptr;
    }
    created = true;
  }
  error = 0;
  return std::unique_ptr<TRegistryKey>(new TRegistryKey(root, key, access));
}

bool TRegistryKey::KeyExists(TRegistryRoot root, const std::string& path) {
  return KeyInFile(TMemIniFile(RegistryFilePath(root)), NormalisedPath(path));
}

int TRegistryKey::QueryValue(const std::string& name, std::string& data) const {
  if ((access_ & reg_access::QueryValue) == 0) return EACCES;
  const TMemIniFile file(RegistryFilePath(root_));
  // The key may have been deleted since it was opened, so it is looked up again on each read.
  if (!KeyInFile(file, path_)) return ENOENT;
  const std::string stored = Escape(name, true);
  if (!file.ValueExists(path_, stored)) return ENOENT;
  data = Unescape(file.ReadString(path_, stored, ""), false);
  return 0;
}

int TRegistryKey::SetValue(const std::string& name, const std::string& data) {
  if ((access_ & reg_access::SetValue) == 0) return EACCES;
  {
    WriteLock lock(root_);
    if (!lock.Held()) return EACCES;
    TMemIniFile file(RegistryFilePath(root_));
    const std::string stored = Escape(name, true);
    file.WriteString(path_, stored, Escape(data, false));
    // The new data is plain text; a marker left from an earlier kind would make QueryTypedValue
    // report the text as, say, a Dword.
    file.DeleteKey(path_, TypeMarker(stored));
    if (!file.UpdateFile()) return EIO;
  }
  // Runs after the block has released the lock, so other writers do not wait for it, and just when
  // the file was written. It takes the name and data as the caller gave them, not their escaped
  // forms.
  if (IsRunKey(root_, path_)) WriteAutostartEntry(name, data);
  return 0;
}

int TRegistryKey::DeleteValue(const std::string& name) {
  if ((access_ & reg_access::SetValue) == 0) return EACCES;
  {
    WriteLock lock(root_);
    if (!lock.Held()) return EACCES;
    TMemIniFile file(RegistryFilePath(root_));
    const std::string stored = Escape(name, true);
    // A missing value ends the call here, with no rewrite of the file and no autostart entry
    // removed.
    if (!file.ValueExists(path_, stored)) return ENOENT;
    file.DeleteKey(path_, stored);
    file.DeleteKey(path_, TypeMarker(stored));
    if (!file.UpdateFile()) return EIO;
  }
  if (IsRunKey(root_, path_)) RemoveAutostartEntry(name);
  return 0;
}

int TRegistryKey::EnumValues(std::vector<std::pair<std::string, std::string>>& values) const {
  values.clear();
  if ((access_ & reg_access::QueryValue) == 0) return EACCES;
  const TMemIniFile file(RegistryFilePath(root_));
  if (!KeyInFile(file, path_)) return ENOENT;
  for (const std::string& stored : file.ReadSection(path_)) {
    // Kind and origin markers share the section with the values and must not show up as values of
    // their own.
    if (IsMarker(stored)) continue;
    values.emplace_back(Unescape(stored, true), Unescape(file.ReadString(path_, stored, ""), false));
  }
  return 0;
}

int TRegistryKey::QueryTypedValue(const std::string& name, std::uint32_t& type, std::string& data) const {
  if ((access_ & reg_access::QueryValue) == 0) return EACCES;
  const TMemIniFile file(RegistryFilePath(root_));
  if (!KeyInFile(file, path_)) return ENOENT;
  const std::string stored = Escape(name, true);
  if (!file.ValueExists(path_, stored)) return ENOENT;
  TypedData(file, path_, stored, type, data);
  return 0;
}

int TRegistryKey::SetTypedValue(const std::string& name, std::uint32_t type, const std::string& data) {
  std::string bytes = data;
  // One closing NUL is dropped because TypedData adds one on reading; kept, it would come back
  // doubled.
  if (IsTextKind(type) && !bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  // Plain text goes through SetValue, which removes an old kind marker and keeps the autostart
  // entry in step. This must come before ChangeRootFile, because SetValue takes the same lock.
  if (type == reg_type::Sz) return SetValue(name, bytes);
  if ((access_ & reg_access::SetValue) == 0) return EACCES;
  return ChangeRootFile(root_, [&](TMemIniFile& file) {
    const std::string stored = Escape(name, true);
    // Binary data fits in a line this way too: the bytes 01 00 00 00 are stored as "%01%00%00%00".
    file.WriteString(path_, stored, Escape(bytes, false));
    file.WriteInteger(path_, TypeMarker(stored), type);
    return 0;
  });
}

int TRegistryKey::EnumSubKeys(std::vector<std::string>& names) const {
  names.clear();
  if ((access_ & reg_access::EnumerateSubKeys) == 0) return EACCES;
  const TMemIniFile file(RegistryFilePath(root_));
  if (!KeyInFile(file, path_)) return ENOENT;
  names = SubKeyNames(file, path_);
  return 0;
}

int TRegistryKey::DeleteSubKey(const std::string& name) {
  if ((access_ & kWriteRights) == 0) return EACCES;
  const std::string child = ChildPath(path_, NormalisedPath(name));
  return ChangeRootFile(root_, [&](TMemIniFile& file) {
    if (!KeyInFile(file, child)) return ENOENT;
    // Checked under the same lock as the erasing, so no other process can add a sub-key in between
    // and lose it.
    if (!SubKeyNames(file, child).empty()) return ENOTEMPTY;
    EraseTree(file, child);
    return 0;
  });
}

int TRegistryKey::QueryInfo(TRegistryKeyInfo& info) const {
  if ((access_ & reg_access::QueryValue) == 0) return EACCES;
  const std::string fileName = RegistryFilePath(root_);
  const TMemIniFile file(fileName);
  if (!KeyInFile(file, path_)) return ENOENT;
  // Reset after the checks, so a failed call leaves the caller's structure as it was.
  info = TRegistryKeyInfo{};
  for (const std::string& name : SubKeyNames(file, path_)) {
    ++info.subKeys;
    info.maxSubKeyLength = std::max<std::uint32_t>(info.maxSubKeyLength, static_cast<std::uint32_t>(name.size()));
  }
  for (const std::string& stored : file.ReadSection(path_)) {
    if (IsMarker(stored)) continue;
    ++info.values;
    std::uint32_t type = 0;
    std::string data;
    // The length is taken from the data as handed out, so a text counts its closing NUL and an
    // escaped byte counts once, not as three characters.
    TypedData(file, path_, stored, type, data);
    const auto nameLength = static_cast<std::uint32_t>(Unescape(stored, true).size());
    info.maxValueNameLength = std::max(info.maxValueNameLength, nameLength);
    info.maxValueLength = std::max(info.maxValueLength, static_cast<std::uint32_t>(data.size()));
  }
  struct stat st{};
  if (::stat(fileName.c_str(), &st) == 0) {
    constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
    // Seconds become steps of 100 ns by the factor 10000000, and nanoseconds by dividing by 100:
    // one second after the start of 1970 gives 11644473601 * 10000000 = 116444736010000000. When
    // stat fails the time stays 0.
    info.lastWriteTime = (static_cast<std::uint64_t>(st.st_mtim.tv_sec) + kSecondsFrom1601To1970) * 10000000ULL +
                         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
  }
  return 0;
}

int TRegistryKey::SaveTree(const std::string& hiveFile) const {
  if ((access_ & reg_access::QueryValue) == 0) return EACCES;
  const TMemIniFile file(RegistryFilePath(root_));
  if (!KeyInFile(file, path_)) return ENOENT;
  return WriteHive(file, path_, hiveFile);
}

int TRegistryKey::RestoreTree(const std::string& hiveFile) {
  if ((access_ & kWriteRights) == 0) return EACCES;
  // The old contents go and the new ones come in a single write of the root's file, so readers see
  // one or the other.
  return ChangeRootFile(root_, [&](TMemIniFile& file) { return ReadHive(file, path_, hiveFile); });
}

int TRegistryKey::LoadTree(const std::string& subKey, const std::string& hiveFile) {
  if (!MayWrite(root_)) return EACCES;
  const std::string child = ChildPath(path_, NormalisedPath(subKey));
  return ChangeRootFile(root_, [&](TMemIniFile& file) {
    // ReadHive erases whatever lies at its target, so a key that already exists is refused before
    // it runs.
    if (KeyInFile(file, child)) return EEXIST;
    const int error = ReadHive(file, child, hiveFile);
    // Written after ReadHive, which clears the key first. UnloadTree finds the hive file again
    // through this entry and refuses a key without it.
    if (error == 0) file.WriteString(child, kHiveOrigin, Escape(hiveFile, false));
    return error;
  });
}

int TRegistryKey::UnloadTree(TRegistryRoot root, const std::string& path) {
  if (!MayWrite(root)) return EACCES;
  const std::string key = NormalisedPath(path);
  return ChangeRootFile(root, [&](TMemIniFile& file) {
    if (!KeyInFile(file, key)) return ENOENT;
    if (!file.ValueExists(key, kHiveOrigin)) return EINVAL;
    const int error = WriteHive(file, key, Unescape(file.ReadString(key, kHiveOrigin, ""), false));
    // The key is erased once its hive has been written; if that write fails, the key and its
    // origin stay, and the unloading can be tried again.
    if (error == 0) EraseTree(file, key);
    return error;
  });
}

}  // namespace quorlen
