/*
 * Puts a request's text into a file for the server and gives back the path at which its answer is
 * to appear. WriteRequestFile drives the steps: the extension selects the request kind, the kind
 * decides how the content is built, the settings decide the folder, and names are then tried until
 * one can be placed. Content comes before the folder because finding the folder may start the
 * server, so a request that cannot be encoded fails before that. Failures on this path raise
 * EQuorlenError, except that a local folder that cannot be created first shows a warning.
 */
#include "common/submission/cc_term_trans.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/vskkdr_ini.h"
#include "common/submission/pending_request_file.h"
#include "common/submission/request_kinds.h"
#include "common/system/system_helpers.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

const char* const kCRLF = "\r\n";
// How often the start of the server is looked at.
constexpr std::chrono::milliseconds kServerStartPoll{100};

std::string FileName(const std::string& name, const std::string& extension) { return name + "." + extension; }

}  // namespace

std::string ServerNotRunningText(const std::string& program) {
  return std::string(kServerNotRunningClerkText) + " (" + program + " did not start on the system root " +
         QuorlenRoot() + ".)";
}

TCCTermTrans::TCCTermTrans(TSubmissionServices services)
    : settings_(std::make_unique<TVSKKDRini>(false)), services_(std::move(services)) {}

TCCTermTrans::~TCCTermTrans() = default;

std::string TCCTermTrans::Quote(const std::string& text) {
  // RequestContent ends the text with a single CRLF, so a line break inside a field would split
  // the request into two lines.
  if (text.find_first_of("\r\n") != std::string::npos) throw EQuorlenError("Invalid character in request field");
  return DoubleQuoted(text);
}

std::string TCCTermTrans::MakeBaseFileName() {
  // Zero-filled and passed one byte short, so even a host name that is cut to fit stays
  // terminated.
  char host[256] = {};
  const bool named = ::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0';
  // Host "till3" at 14:05:09 gives "till3_140509". Requests within one second share this base, and
  // it recurs daily; WriteRequestFile's suffixes separate them.
  return (named ? std::string(host) : std::string("CC")) + FormatDateTime("_hhnnss", LocalNow());
}

std::string TCCTermTrans::GetLocalTranFolder() {
  const std::string folder = MapPath(JoinPath(InstallDir(), "LocalTran"));
  if (!DirectoryExists(folder) && !ForceDirectories(folder)) {
    // The path is still returned after the warning; WriteRequestFile then raises because the
    // folder is missing.
    ShowWarning("Error creating local transaction folder", "Error");
  }
  return folder;
}

bool TCCTermTrans::ServerRunning() const {
  return services_.serverRunning ? services_.serverRunning() : IsServerRunning();
}

void TCCTermTrans::StartServerProgram() {
  // The request is written only for a server that holds its place: one that
  // cannot be started, or does not come up within the start's wait, would
  // leave the clerk waiting out the whole time-out, and its request file for
  // a later server to send. The clerk is told at once instead.
  const std::string program = ProgramPath("QorlnSrv.exe");
  if (!StartDetached({program}, {})) throw EQuorlenError(ServerNotRunningText(program));
  const auto until = services_.now() + services_.serverStartWait;
  while (!ServerRunning()) {
    // Checked after ServerRunning, so a server that comes up during the last pause still counts.
    if (services_.now() >= until) throw EQuorlenError(ServerNotRunningText(program));
    services_.wait(kServerStartPoll);
  }
}

std::string TCCTermTrans::RequestFolder() {
  if (settings_->UseLocalModem) {
    if (!ServerRunning()) StartServerProgram();
    return GetLocalTranFolder();
  }
  return MapPath(settings_->TransactionDir);
}

std::string TCCTermTrans::RequestContent(const std::string& text, const TRequestKind& kind) {
  if (!kind.encrypted) return text + kCRLF;
  const std::string line = TQVEncrypt().EncryptString(text);
  // An empty result counts as failure, so no blank request line is ever written.
  if (line.empty()) throw EQuorlenError("The request cannot be encrypted; nothing was written");
  return line + kCRLF;
}

// The request file goes once the server takes it, so its absence alone does not free the name: a
// leftover answer would end the new request's wait at once.
bool TCCTermTrans::NameInUse(const std::string& folder, const std::string& name, const std::string& requestExtension,
                             const std::string& answerExtension, const TRequestKind& kind) {
  for (const std::string& extension : {requestExtension, std::string(kind.hold), answerExtension,
                                       std::string(kAnswerInProgress)}) {
    if (FileExists(MapPath(JoinPath(folder, FileName(name, extension))))) return true;
  }
  return false;
}

std::string TCCTermTrans::WriteRequestFile(const std::string& requestText, const std::string& requestExtension,
                                           const std::string& answerExtension) {
  const TRequestKind* kind = RequestKindOf(requestExtension);
  if (kind == nullptr) throw EQuorlenError("Unknown request file extension " + requestExtension);
  const std::string content = RequestContent(requestText, *kind);
  const std::string folder = RequestFolder();
  const std::string base = MakeBaseFileName();
  if (folder.empty() || !DirectoryExists(folder)) {
    throw EQuorlenError("Cannot create file " + JoinPath(folder, FileName(base, requestExtension)) + ". " +
                        std::strerror(ENOENT));
  }
  TPendingRequestFile pending(folder, content);
  for (int suffix = 0; suffix <= kMaxNameSuffix; ++suffix) {
    const std::string name = suffix == 0 ? base : base + "_" + std::to_string(suffix);
    if (NameInUse(folder, name, requestExtension, answerExtension, *kind)) continue;
    // The name may be taken after NameInUse looked; a false here moves on from "till3_140509" to
    // "till3_140509_1", up to kMaxNameSuffix inclusive.
    if (pending.PlaceAs(JoinPath(folder, FileName(name, requestExtension)))) {
      // Request and answer share folder and name, since TAnswerWait derives the request and hold
      // paths by swapping this path's extension.
      return JoinPath(folder, FileName(name, answerExtension));
    }
  }
  throw EQuorlenError("No free request file name in " + folder);
}

}  // namespace quorlen
