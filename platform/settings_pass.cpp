/*
 * Keeps the open passes of a thread as a chain, with `current` the innermost and each pass linked
 * to the one it covers. Lookups and freshness tests act on the innermost alone, so a nested pass
 * starts with nothing remembered and its own start time. The clock shift for tests is shared by
 * all threads.
 */
#include "platform/settings_pass.h"

#include <atomic>

#include "platform/clock.h"

namespace quorlen {

namespace {

thread_local TSettingsPass* current = nullptr;

std::atomic<std::int64_t> aged{0};

std::int64_t PassClock() {
  const auto now = MonotonicNow().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() + aged.load(std::memory_order_relaxed);
}

}  // namespace

TSettingsPass::TSettingsPass() : previous_(current), began_(PassClock()) { current = this; }

// Passes must end in reverse order of opening, on their own thread, or `current` could point at
// one already gone.
TSettingsPass::~TSettingsPass() { current = previous_; }

bool TSettingsPass::Open() { return current != nullptr; }

bool TSettingsPass::Recall(int kind, const std::string& key, std::string& value) {
  if (current == nullptr) return false;
  // `kind` indexes an array of two, so it must be a TKind value.
  const auto& remembered = current->remembered_[kind];
  const auto it = remembered.find(key);
  if (it == remembered.end()) return false;
  value = it->second;
  return true;
}

void TSettingsPass::Remember(int kind, const std::string& key, const std::string& value) {
  if (current == nullptr) return;
  current->remembered_[kind][key] = value;
}

void TSettingsPass::Forget(int kind) {
  if (current != nullptr) current->remembered_[kind].clear();
}

bool TSettingsPass::BeganAt(std::int64_t& at) {
  if (current == nullptr) return false;
  at = current->began_;
  return true;
}

// With 1000 ms allowed, a look at 5.0 s serves a pass begun at 5.999 s but not one begun at 6.0 s.
bool TSettingsPass::StillFresh(std::int64_t lookedAt) {
  if (current == nullptr) return false;
  // A look taken after this pass began (by a pass of another thread) is
  // fresher still.
  return current->began_ - lookedAt < std::chrono::nanoseconds(kSettingsLookLasts).count();
}

bool TSettingsPass::FirstAskInPass() {
  if (current == nullptr || current->asked_) return false;
  current->asked_ = true;
  return true;
}

void TSettingsPass::AgeLooksForTesting(std::chrono::nanoseconds by) { aged += by.count(); }

}  // namespace quorlen
