/*
 * Runs a check on a detached thread that publishes its result into mutex-guarded state shared with
 * the owner. Poll starts a check only when that state is idle, and takes the outcome out once it
 * is there. StartUnlessRunning drops an untaken outcome instead.
 */
#include "server/processors/base/link_check.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace quorlen {

struct TLinkCheck::TState {
  mutable std::mutex mutex;
  mutable std::condition_variable ended;
  bool running = false;
  std::optional<TLinkCheckOutcome> outcome;
};

TLinkCheck::TLinkCheck() : state_(std::make_shared<TState>()) {}

TLinkCheck::~TLinkCheck() = default;

void TLinkCheck::Start(const std::function<std::string()>& check) {
  state_->running = true;
  state_->outcome.reset();
  // The thread holds the state, not this object: an end of the program
  // meanwhile leaves it nothing freed to write to.
  std::thread([state = state_, check] {
    TLinkCheckOutcome outcome;
    try {
      outcome.Text = check();
    } catch (const std::exception& e) {
      outcome.Error = e.what();
    } catch (...) {
      outcome.Error = "unknown error";
    }
    {
      // Outcome and flag change under one lock, so Poll never sees a check ended without its
      // outcome.
      std::lock_guard done(state->mutex);
      state->outcome = std::move(outcome);
      state->running = false;
    }
    state->ended.notify_all();
  }).detach();
}

std::optional<TLinkCheckOutcome> TLinkCheck::Poll(const std::function<std::string()>& check) {
  std::unique_lock lock(state_->mutex);
  if (!state_->running && !state_->outcome) {
    Start(check);
    // The wait releases the mutex, which the thread needs to publish. A 50 ms check is answered by
    // this call; a 3 s one gives nullopt after 200 ms.
    state_->ended.wait_for(lock, kMoment, [&] { return !state_->running; });
  }
  if (state_->running) return std::nullopt;
  return std::exchange(state_->outcome, std::nullopt);
}

void TLinkCheck::StartUnlessRunning(const std::function<std::string()>& check) {
  std::lock_guard lock(state_->mutex);
  if (!state_->running) Start(check);
}

bool TLinkCheck::Running() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

bool TLinkCheck::Idle() const {
  std::lock_guard lock(state_->mutex);
  return !state_->running && !state_->outcome;
}

// True at once when nothing runs, even if no check was ever started.
bool TLinkCheck::Wait(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->ended.wait_for(lock, limit, [&] { return !state_->running; });
}

}  // namespace quorlen
