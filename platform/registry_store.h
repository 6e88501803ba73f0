#pragma once
// The machine's registry, kept as one INI-style file per root key below
// <root>/registry/ ("HKEY_LOCAL_MACHINE.ini", ...): each key is a section named
// by its path, each value a string entry. Key and value names compare without
// regard to case, as the system's callers expect. Every change is made under a
// lock file and written whole under a temporary name, so concurrent writers in
// several processes lose nothing and readers never see half a file.
//
// Results are errno values (0 success; ENOENT missing key or value; EACCES
// access not granted; EIO the file could not be written; ERANGE data too large
// for the caller's limit), so a caller can show the system's text for them.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorlen {

enum class TRegistryRoot { ClassesRoot = 0, CurrentUser = 1, LocalMachine = 2, Users = 3 };

// Access rights a key is opened with, valued as the system's callers combine them.
namespace reg_access {
inline constexpr std::uint32_t QueryValue = 0x0001;
inline constexpr std::uint32_t SetValue = 0x0002;
inline constexpr std::uint32_t CreateSubKey = 0x0004;
inline constexpr std::uint32_t EnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t Notify = 0x0010;
inline constexpr std::uint32_t CreateLink = 0x0020;
inline constexpr std::uint32_t Read = 0x20019;
inline constexpr std::uint32_t Write = 0x20006;
inline constexpr std::uint32_t Execute = 0x20019;
inline constexpr std::uint32_t AllAccess = 0xF003F;
}  // namespace reg_access

// Kinds of value data, numbered as the system's callers number them. A value
// written as plain text (every writer that gives no kind) is reg_type::Sz.
namespace reg_type {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t Sz = 1;
inline constexpr std::uint32_t ExpandSz = 2;
inline constexpr std::uint32_t Binary = 3;
inline constexpr std::uint32_t Dword = 4;
inline constexpr std::uint32_t DwordBigEndian = 5;
inline constexpr std::uint32_t Link = 6;
inline constexpr std::uint32_t MultiSz = 7;
inline constexpr std::uint32_t ResourceList = 8;
}  // namespace reg_type

// Counts and longest lengths of one key; lengths in characters (names) or
// bytes (data, a text counting its closing NUL).
struct TRegistryKeyInfo {
  std::uint32_t subKeys = 0;
  std::uint32_t maxSubKeyLength = 0;
  std::uint32_t values = 0;
  std::uint32_t maxValueNameLength = 0;
  std::uint32_t maxValueLength = 0;
  // When the root's file was last written, in 100-ns steps since 1601-01-01
  // (the store keeps no time per key).
  std::uint64_t lastWriteTime = 0;
};

// "HKEY_LOCAL_MACHINE", ...
std::string RegistryRootName(TRegistryRoot root);
// Accepts the root's name in any case; false for any other name.
bool ParseRegistryRootName(const std::string& name, TRegistryRoot& root);
// <root>/registry/<root name>.ini
std::string RegistryFilePath(TRegistryRoot root);

// The key under which values start programs at log-on; its values are mirrored
// as desktop autostart entries.
inline constexpr const char* kRunKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

class TRegistryKey {
 public:
  // Opens an existing key ("" is the root itself). Asking for the right to
  // change values fails with EACCES when this user may not write the root's file.
  static std::unique_ptr<TRegistryKey> Open(TRegistryRoot root, const std::string& path,
                                            std::uint32_t access, int& error);
  // Opens the key, creating it and its parents when missing; `created` tells which.
  // The store keeps no class texts.
  static std::unique_ptr<TRegistryKey> Create(TRegistryRoot root, const std::string& path,
                                              std::uint32_t access, const std::string& className,
                                              bool& created, int& error);
  static bool KeyExists(TRegistryRoot root, const std::string& path);

  TRegistryRoot Root() const { return root_; }
  const std::string& Path() const { return path_; }
  std::uint32_t Access() const { return access_; }

  int QueryValue(const std::string& name, std::string& data) const;
  int SetValue(const std::string& name, const std::string& data);
  int DeleteValue(const std::string& name);
  // Every value of the key as (name, data), in the order they were written.
  int EnumValues(std::vector<std::pair<std::string, std::string>>& values) const;

  // A value with its kind, as the bytes the system's callers expect: a text
  // kind carries its closing NUL. The kind of a value other than plain text is
  // kept beside it in the key's section, under a name no value can have, so
  // readers that know only texts see the value unchanged.
  int QueryTypedValue(const std::string& name, std::uint32_t& type, std::string& data) const;
  // A closing NUL of a text kind is dropped; the text kinds are stored as text.
  int SetTypedValue(const std::string& name, std::uint32_t type, const std::string& data);

  // Names of the direct sub-keys, in the order they were created.
  int EnumSubKeys(std::vector<std::string>& names) const;
  // Deletes a direct sub-key with its values; ENOTEMPTY when it has sub-keys.
  int DeleteSubKey(const std::string& name);
  int QueryInfo(TRegistryKeyInfo& info) const;

  // Hive files have the stand-in's own layout: the saved key is the section
  // "@", its sub-keys "@\<relative path>", values as in the root's file.
  int SaveTree(const std::string& file) const;
  // Replaces the key's values and sub-keys by the file's.
  int RestoreTree(const std::string& file);
  // Loads a hive file as a new sub-key, remembering the file for UnloadTree.
  int LoadTree(const std::string& subKey, const std::string& file);
  // Writes a loaded key back to its file and removes it; EINVAL when the key
  // was not loaded from a file.
  static int UnloadTree(TRegistryRoot root, const std::string& path);

 private:
  TRegistryKey(TRegistryRoot root, std::string path, std::uint32_t access)
      : root_(root), path_(std::move(path)), access_(access) {}

  TRegistryRoot root_;
  std::string path_;
  std::uint32_t access_;
};

}  // namespace quorlen
