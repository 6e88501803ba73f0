/*
 * Keeps two pointers under one mutex: the window installed for later use and the one now shown.
 * Showing copies the first into the second, so a newly installed window takes effect only after
 * the next hide.
 */
#include "common/system/concord_status.h"

#include <mutex>

#include "platform/process.h"

namespace quorlen {

namespace {

std::mutex g_mutex;
std::shared_ptr<TStatusWindow> g_installed;
// The window that exists, with the one that made it.
std::shared_ptr<TStatusWindow> g_shown;

}  // namespace

std::shared_ptr<TStatusWindow> SetConcordStatusWindow(std::shared_ptr<TStatusWindow> window) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::shared_ptr<TStatusWindow> previous = std::move(g_installed);
  g_installed = std::move(window);
  return previous;
}

void ShowConcordStatus(const std::string& caption) {
  std::shared_ptr<TStatusWindow> window;
  bool create = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_shown == nullptr) {
      g_shown = g_installed;
      create = true;
    }
    // A copy leaves the lock with us: window calls and pumped messages run unlocked, so they may
    // call back in here without deadlock.
    window = g_shown;
  }
  if (window == nullptr) return;
  if (create) window->Create(caption);
  window->Show();
  PumpMessages();
}

void HideConcordStatus() {
  std::shared_ptr<TStatusWindow> window;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Cleared before Free runs, so a nested hide finds nothing to free twice.
    window = std::move(g_shown);
    g_shown.reset();
  }
  if (window == nullptr) return;
  window->Free();
  PumpMessages();
}

bool ConcordStatusShown() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_shown != nullptr;
}

}  // namespace quorlen
