/*
 * Keeps the one installed text viewer behind a mutex and passes each text on to it.
 */
#include "terminal/reports/detail_text.h"

#include <mutex>

#include "common/base/qv_exception.h"

namespace quorlen {

namespace {

std::mutex g_viewerMutex;
std::shared_ptr<TDetailTextViewer> g_viewer;

}  // namespace

std::shared_ptr<TDetailTextViewer> SetDetailTextViewer(std::shared_ptr<TDetailTextViewer> viewer) {
  std::lock_guard<std::mutex> lock(g_viewerMutex);
  std::shared_ptr<TDetailTextViewer> previous = std::move(g_viewer);
  g_viewer = std::move(viewer);
  return previous;
}

void ShowDetailText(const std::vector<std::string>& lines, const std::string& caption, TWindowState state) {
  std::shared_ptr<TDetailTextViewer> viewer;
  {
    // The lock covers only the pointer copy: Show blocks until the clerk closes the viewer, and
    // the copy keeps the viewer alive if another is installed meanwhile.
    std::lock_guard<std::mutex> lock(g_viewerMutex);
    viewer = g_viewer;
  }
  if (!viewer) throw EQuorlenError("The text viewer is not available in this program");
  viewer->Show(lines, caption, state);
}

}  // namespace quorlen
