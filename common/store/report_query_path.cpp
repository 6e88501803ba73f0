/*
 * Keeps one process-wide query path behind a mutex and runs report queries through it.
 * AskReportQuery fetches the path, builds the quoted line, waits in Ask and lets the callback read
 * the answer file before that file is deleted. The mutex guards only the pointer, so it is not
 * held during the wait.
 */
#include "common/store/report_query_path.h"

#include <unistd.h>

#include <mutex>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/system/concord_status.h"

namespace quorlen {

namespace {

std::mutex g_mutex;
std::shared_ptr<TReportQueryPath> g_path;

// Deletes the answer file however the reading ends.
class TAnswerFile {
 public:
  explicit TAnswerFile(std::string path) : path_(std::move(path)) {}
  ~TAnswerFile() { ::unlink(path_.c_str()); }
  TAnswerFile(const TAnswerFile&) = delete;
  TAnswerFile& operator=(const TAnswerFile&) = delete;

 private:
  std::string path_;
};

}  // namespace

std::shared_ptr<TReportQueryPath> CurrentReportQueryPath() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_path;
}

std::shared_ptr<TReportQueryPath> SetReportQueryPath(std::shared_ptr<TReportQueryPath> path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // After the swap `path` holds the previous pointer, which goes back to the caller.
  std::swap(g_path, path);
  return path;
}

std::string ReportQueryLine(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) {
    if (field.find_first_of("\r\n") != std::string::npos) throw EQuorlenError("Invalid character in request field");
    if (!line.empty()) line += ',';
    line += DoubleQuoted(field);
  }
  return line;
}

bool AskReportQuery(const std::vector<std::string>& fields,
                    const std::function<void(const std::string& answerPath)>& readAnswer) {
  const TConcordStatusScope status(kQueryingServer);
  // This copy keeps the path object alive through the wait even if SetReportQueryPath replaces it
  // meanwhile.
  const std::shared_ptr<TReportQueryPath> path = CurrentReportQueryPath();
  if (path == nullptr) throw EQuorlenError("Report query not available in this program");
  const std::string answer = path->Ask(ReportQueryLine(fields));
  if (answer.empty()) return false;
  // Declared before the callback runs, so the file is deleted also when readAnswer throws.
  const TAnswerFile remove(answer);
  readAnswer(answer);
  return true;
}

}  // namespace quorlen
