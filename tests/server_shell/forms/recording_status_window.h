/*
 * Lets a test see what the status code asks of its window without showing one. StatusWindowScript
 * installs a RecordingStatusWindow when built and puts the previous window back when destroyed;
 * Events returns a copy taken under the lock, so it can be called while another thread records.
 */
#pragma once
// Stands for the EFSNet status window for the life of the object and records
// what was asked of it: "create <caption>", "show", "free".
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/system/concord_status.h"

namespace quorlen::testing {

class RecordingStatusWindow : public TStatusWindow {
 public:
  void Create(const std::string& caption) override { Add("create " + caption); }
  void Show() override { Add("show"); }
  void Free() override { Add("free"); }

  std::vector<std::string> Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  void Add(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

class StatusWindowScript {
 public:
  StatusWindowScript() : previous_(SetConcordStatusWindow(window_)) {}
  ~StatusWindowScript() {
    // Hides while the recorder is still installed, so the previous window is not involved.
    HideConcordStatus();
    SetConcordStatusWindow(previous_);
  }
  StatusWindowScript(const StatusWindowScript&) = delete;
  StatusWindowScript& operator=(const StatusWindowScript&) = delete;

  std::vector<std::string> Events() const { return window_->Events(); }

 private:
  // Must stay declared before previous_, whose initializer passes this pointer on.
  std::shared_ptr<RecordingStatusWindow> window_ = std::make_shared<RecordingStatusWindow>();
  std::shared_ptr<TStatusWindow> previous_;
};

}  // namespace quorlen::testing
