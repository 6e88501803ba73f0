#include "platform/event_log.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/fd_io.h"
#include "platform/log_follow.h"
#include "platform/log_stamp.h"
#include "platform/logged_text.h"
#include "platform/rotated_log_files.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

std::mutex g_syslogMutex;

// The fallback file is bounded as the server's trace is: past its bound it
// is moved aside ("audit.log mm-dd-yyyy hh-nn-ss.log") and the ten newest
// files moved aside are kept.
constexpr std::uintmax_t kAuditFileRotateSize = LogSinkRule(TLogSink::EventLog).fileLimit;
constexpr std::size_t kKeptAuditFiles = LogSinkRule(TLogSink::EventLog).keptFiles;

// The connection to the system log, kept between entries (under
// g_syslogMutex): a connection for every entry, after a probe of the socket,
// cost each answered request seven system calls.
int g_syslogFd = -1;
bool g_syslogStream = false;
std::string g_syslogConnectedTo;

// The socket, the warning sink and whether the warning was given.
std::mutex g_fallbackMutex;
std::string g_syslogSocket = _PATH_LOG;
std::function<void(const std::string&)> g_warningSink;
bool g_fallbackWarned = false;

// Fields of an entry never hold a raw tab or line break, so one entry is one
// line and no insertion string can forge another entry.
void AppendEscaped(std::string& out, const std::string& text) {
  std::size_t plain = 0;  // where the run of bytes copied as they are starts
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* escaped = nullptr;
    switch (text[i]) {
      case '\\': escaped = "\\\\"; break;
      case '\t': escaped = "\\t"; break;
      case '\n': escaped = "\\n"; break;
      case '\r': escaped = "\\r"; break;
      default: continue;
    }
    out.append(text, plain, i - plain);
    out += escaped;
    plain = i + 1;
  }
  out.append(text, plain);
}

std::string EscapeField(const std::string& text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

std::string UnescapeField(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char n = text[++i];
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

// An entry file kept open for appending while its name still names it: a
// file rotated away (renamed or deleted) is seen within a second, and the
// name opened anew; entries that went into a deleted file meanwhile are
// written again into the new one (log_follow.h). Only a regular file is kept
// open: a reader of a pipe waits for the writer to close it.
struct TOpenEntryFile {
  TOpenEntryFile(std::string name, unsigned openRules, bool bounded)
      : path(std::move(name)), rules(openRules), rotated(bounded) {}
  ~TOpenEntryFile();
  TOpenEntryFile(const TOpenEntryFile&) = delete;
  TOpenEntryFile& operator=(const TOpenEntryFile&) = delete;

  std::string path;
  unsigned rules = kExistingOnly;
  // Moved aside past its bound, as the server's trace is.
  bool rotated = false;
  int fd = -1;
  bool regular = false;
  TLogFollow follow;
  std::string again;  // entries of a deleted file, written ahead of the next one
};

std::mutex g_entryFilesMutex;

std::int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void CloseEntryFile(TOpenEntryFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
}

bool OpenEntryFile(TOpenEntryFile& file) {
  CloseEntryFile(file);
  struct stat st {};
  file.fd = OpenFileSafely(file.path, O_WRONLY | O_APPEND, TFileMode{LogSinkRule(TLogSink::EventLog).fileMode},
                           kCreateWhenMissing | file.rules, &st);
  if (file.fd < 0) return false;
  file.regular = S_ISREG(st.st_mode);
  if (file.regular) file.follow.Opened(file.fd);
  return true;
}

// Closes the file when its name gives another file now.
void LookAtName(TOpenEntryFile& file) {
  std::string again;
  std::uintmax_t size = 0;
  const TLogFollow::TLook look = file.follow.Look(file.fd, file.path, again, size);
  if (look == TLogFollow::TLook::Same) return;
  file.again += again;
  CloseEntryFile(file);
}

// The file past its bound is moved aside, and the oldest files moved aside
// beyond the number kept are removed; the next entry opens a new file.
// Several programs write the file: only one that still has the file under
// its name moves it, so a file another moved aside a moment ago is not
// moved again.
void RotateWhenFull(TOpenEntryFile& file) {
  const off_t size = ::lseek(file.fd, 0, SEEK_END);
  if (size < 0 || static_cast<std::uintmax_t>(size) <= kAuditFileRotateSize) return;
  struct stat open {};
  struct stat named {};
  if (::fstat(file.fd, &open) == 0 && ::lstat(file.path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
      open.st_ino == named.st_ino && ::rename(file.path.c_str(), RotatedLogName(file.path).c_str()) == 0) {
    RemoveOldRotatedFiles(file.path, kKeptAuditFiles);
  }
  CloseEntryFile(file);
}

// One write per entry, the entries of a deleted file ahead of it: appends
// of concurrent writers do not interleave.
bool WriteEntries(TOpenEntryFile& file, const std::string& line) {
  if (file.fd >= 0 && file.regular && file.follow.LookDue()) LookAtName(file);
  if (file.fd < 0 && !OpenEntryFile(file)) return false;
  const std::string& bytes = file.again.empty() ? line : (file.again += line);
  ssize_t n;
  do {
    n = ::write(file.fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  const std::size_t size = bytes.size();
  const bool written = n == static_cast<ssize_t>(size);
  if (written && file.regular) file.follow.Wrote(bytes.data(), size);
  if (!file.again.empty()) {
    // A failed entry is the caller's to report; the entries of the deleted file wait for the next one.
    file.again.resize(written ? 0 : size - line.size());
  }
  if (written && file.regular) {
    if (file.rotated) RotateWhenFull(file);
    return true;
  }
  const bool closed = ::close(file.fd) == 0;
  file.fd = -1;
  return written && closed;
}

TOpenEntryFile::~TOpenEntryFile() {
  // At exit: entries that went into a file deleted since the last look.
  if (fd >= 0 && regular && follow.Unlooked()) LookAtName(*this);
  if (!again.empty()) WriteEntries(*this, std::string());
  CloseEntryFile(*this);
}

// `rules`: kFifoToo for the file the environment names (a test's reader may
// stand there), never for the fallback file of the root.
bool AppendToFile(const std::string& path, const std::string& line, unsigned rules = kExistingOnly,
                  bool rotated = false) {
  static std::vector<std::unique_ptr<TOpenEntryFile>> files;
  std::lock_guard<std::mutex> lock(g_entryFilesMutex);
  auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f->path == path; });
  if (it == files.end()) {
    // A few names at most are in use at once (the entry file and the fallback).
    if (files.size() >= 4) files.erase(files.begin());
    it = files.insert(files.end(), std::make_unique<TOpenEntryFile>(path, rules, rotated));
  }
  return WriteEntries(**it, line);
}

// syslog() drops an entry without a word when nothing listens on the socket,
// so the socket is tried first, as syslog() itself connects to it.
// A socket found missing is tried again only after a few seconds: while the
// system log is away, every entry would otherwise probe it in vain.
constexpr std::int64_t kMissingSyslogRetryNs = 5000000000;
std::int64_t g_syslogMissingAt = 0;
bool g_syslogMissing = false;

bool ProbeSyslog(const std::string& path);
bool SyslogReachable();

// While the kept connection stands, the socket is not probed before each
// entry: a send that fails finds a missing log as the probe would.
bool SyslogConnectedOrReachable() {
  {
    std::lock_guard<std::mutex> lock(g_syslogMutex);
    if (g_syslogFd >= 0) return true;
  }
  return SyslogReachable();
}

bool SyslogReachable() {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_fallbackMutex);
    path = g_syslogSocket;
    if (g_syslogMissing && MonotonicNs() - g_syslogMissingAt < kMissingSyslogRetryNs) return false;
  }
  const bool reachable = ProbeSyslog(path);
  std::lock_guard<std::mutex> lock(g_fallbackMutex);
  g_syslogMissing = !reachable;
  g_syslogMissingAt = MonotonicNs();
  return reachable;
}

// A socket connected to the syslog socket `path` (datagram, else stream), or -1.
int ConnectToSyslog(const std::string& path, bool& stream) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      stream = type == SOCK_STREAM;
      return fd;
    }
    ::close(fd);
  }
  return -1;
}

bool ProbeSyslog(const std::string& path) {
  bool stream = false;
  const int fd = ConnectToSyslog(path, stream);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// Built in place: an entry is written for every answered request.
std::string EntryLine(const std::string& source, TEventType type, std::uint16_t category,
                      std::uint32_t eventId, const std::vector<std::string>& strings) {
  std::size_t size = 64 + source.size();
  for (const std::string& s : strings) size += s.size() + 1;
  std::string line;
  line.reserve(size);
  thread_local TLogStamp stamp("yyyy-mm-dd hh:nn:ss");
  line += stamp.Now();
  line += '\t';
  AppendEscaped(line, source);
  line += '\t';
  line += EventTypeName(type);
  line += '\t';
  line += std::to_string(category);
  line += '\t';
  line += std::to_string(eventId);
  for (const std::string& s : strings) {
    line += '\t';
    AppendEscaped(line, s);
  }
  line += '\n';
  return line;
}

bool ReportToFallback(const std::string& source, const std::string& line) {
  const std::string path = AuditFallbackPath();
  const std::string folder = path.substr(0, path.find_last_of('/'));
  // The folder is made when the file cannot be opened without it, but never
  // a system root that is not there: that is the installation's to make.
  const bool written = AppendToFile(path, line, kExistingOnly, true) ||
                       (DirectoryExists(QuorlenRoot()) && ForceDirectories(folder, 0700) &&
                        AppendToFile(path, line, kExistingOnly, true));
  const int error = errno;
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard<std::mutex> lock(g_fallbackMutex);
    if (g_fallbackWarned) return written;
    g_fallbackWarned = true;
    sink = g_warningSink;
  }
  std::string warning =
      "The system log cannot be reached: audit entries of " + source + " are written to " + path;
  if (!written) warning += ", which cannot be written either (" + std::string(std::strerror(error)) + ")";
  std::fprintf(stderr, "%s\n", warning.c_str());
  std::fflush(stderr);
  if (sink) sink(warning);
  return written;
}

// The identifier is the program's own name: a source such as "Quorlen
// Server" holds a blank, which `journalctl -t` cannot select. The source
// stays the first word of the entry's text.
std::string SyslogIdentifier() {
  std::string name = program_invocation_short_name != nullptr ? program_invocation_short_name : "";
  std::replace_if(name.begin(), name.end(), [](char c) { return c == ' ' || c == ':' || c == '['; }, '_');
  return name.empty() ? std::string("quorlen") : name;
}

void CloseSyslog() {
  if (g_syslogFd >= 0) ::close(g_syslogFd);
  g_syslogFd = -1;
}

bool ConnectSyslog(const std::string& path) {
  CloseSyslog();
  g_syslogFd = ConnectToSyslog(path, g_syslogStream);
  g_syslogConnectedTo = path;
  return g_syslogFd >= 0;
}

// The process id the entries name; asked for again in a child after a fork.
pid_t g_pid = 0;

pid_t ProcessId() {
  static const bool registered = [] { return ::pthread_atfork(nullptr, nullptr, [] { g_pid = 0; }) == 0; }();
  if (g_pid == 0 || !registered) g_pid = ::getpid();
  return g_pid;
}

// One entry as a datagram of the syslog protocol ("<PRI>TIMESTAMP IDENT[PID]:
// TEXT") on the socket the system's syslog() uses, so the entry goes exactly
// where the socket leads, under the identifier given. An entry the kept
// connection does not take (the system log went away or was started again)
// is sent once more on a new one; one that is not taken then is not sent.
bool SendToSyslog(int priority, const std::string& message) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_fallbackMutex);
    path = g_syslogSocket;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  std::lock_guard<std::mutex> lock(g_syslogMutex);
  const std::string datagram = "<" + std::to_string(LOG_USER | priority) + ">" + stamp + " " + SyslogIdentifier() +
                               "[" + std::to_string(ProcessId()) + "]: " + message;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if ((g_syslogFd < 0 || attempt > 0 || g_syslogConnectedTo != path) && !ConnectSyslog(path)) return false;
    // A stream socket takes entries ended by a NUL, as syslog() sends them.
    if (SendAll(g_syslogFd, datagram.c_str(), datagram.size() + (g_syslogStream ? 1 : 0))) return true;
  }
  CloseSyslog();
  return false;
}

int SyslogPriority(TEventType type) {
  switch (type) {
    case TEventType::Error: return LOG_ERR;
    case TEventType::Warning: return LOG_WARNING;
    case TEventType::Information: return LOG_INFO;
  }
  return LOG_INFO;
}

}  // namespace

const char* EventTypeName(TEventType type) {
  switch (type) {
    case TEventType::Error: return "Error";
    case TEventType::Warning: return "Warning";
    case TEventType::Information: return "Information";
  }
  return "Information";
}

bool TEventSource::Report(TEventType type, std::uint16_t category, std::uint32_t eventId,
                          const std::vector<std::string>& given) const {
  // Whatever a caller quotes, no string of an entry shows a card number or
  // is larger than its bound: a value that came from a request may stand in
  // any field.
  std::vector<std::string> strings;
  strings.reserve(given.size());
  for (const std::string& s : given) strings.push_back(LoggedLine(TLogSink::EventLog, s));
  const char* file = std::getenv(kEventLogFileVariable);
  if (file != nullptr && *file != '\0') {
    return AppendToFile(file, EntryLine(source_, type, category, eventId, strings), kFifoToo);
  }
  if (!SyslogConnectedOrReachable()) {
    return ReportToFallback(source_, EntryLine(source_, type, category, eventId, strings));
  }
  std::string message = source_ + ": event " + std::to_string(eventId);
  for (size_t i = 0; i < strings.size(); ++i) message += (i == 0 ? ": " : " | ") + EscapeField(strings[i]);
  if (SendToSyslog(SyslogPriority(type), message)) return true;
  return ReportToFallback(source_, EntryLine(source_, type, category, eventId, strings));
}

bool EventLogReachable() {
  const char* file = std::getenv(kEventLogFileVariable);
  return (file != nullptr && *file != '\0') || SyslogReachable();
}

std::unique_ptr<TEventSource> RegisterEventSource(const std::string& source) {
  return std::make_unique<TEventSource>(source);
}

std::string AuditFallbackPath() { return JoinPath(JoinPath(QuorlenRoot(), "Logs"), "audit.log"); }

void SetEventLogWarningSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(g_fallbackMutex);
  g_warningSink = std::move(sink);
}

void SetSyslogSocketForTesting(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(g_fallbackMutex);
    g_syslogSocket = path.empty() ? std::string(_PATH_LOG) : path;
    g_fallbackWarned = false;
    g_syslogMissing = false;
  }
  std::lock_guard<std::mutex> lock(g_syslogMutex);
  CloseSyslog();
}

std::vector<TEventLogEntry> ReadEventLogFile(const std::string& path) {
  std::vector<TEventLogEntry> entries;
  std::string text;
  if (!ReadWholeFile(path, text)) return entries;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> fields = SplitTabs(text.substr(pos, end - pos));
    pos = end + 1;
    if (fields.size() < 5) continue;
    TEventLogEntry entry;
    entry.time = fields[0];
    entry.source = UnescapeField(fields[1]);
    entry.type = fields[2] == "Error"     ? TEventType::Error
                 : fields[2] == "Warning" ? TEventType::Warning
                                          : TEventType::Information;
    entry.category = static_cast<std::uint16_t>(std::strtoul(fields[3].c_str(), nullptr, 10));
    entry.eventId = static_cast<std::uint32_t>(std::strtoul(fields[4].c_str(), nullptr, 10));
    for (size_t i = 5; i < fields.size(); ++i) entry.strings.push_back(UnescapeField(fields[i]));
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace quorlen
