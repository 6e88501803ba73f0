#include "common/store/report_query_path.h"

#include <mutex>

namespace quorlen {

namespace {

std::mutex g_mutex;
std::shared_ptr<TReportQueryPath> g_path;

}  // namespace

std::shared_ptr<TReportQueryPath> CurrentReportQueryPath() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_path;
}

std::shared_ptr<TReportQueryPath> SetReportQueryPath(std::shared_ptr<TReportQueryPath> path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::swap(g_path, path);
  return path;
}

}  // namespace quorlen
