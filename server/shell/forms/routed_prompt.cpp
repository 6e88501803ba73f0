/*
 * Answers a prompt from whichever thread asks, while the box itself is shown on the application's
 * thread. Ask shows it directly when already there; otherwise it posts the box and, unless OK is
 * the only button, polls a future for the answer. The closing flag is shared by all instances and
 * is looked at before posting, again when the posted call runs, and during the wait.
 */
#include "server/shell/forms/routed_prompt.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <utility>

#include "platform/thread_role.h"
#include "server/loop/thread_messages.h"
#include "server/shell/forms/thread_crossing.h"

namespace quorlen {

namespace {

std::atomic<bool> g_closing{false};
std::atomic<int> g_workWaits{0};

bool OnWindowThread() {
  return QCoreApplication::instance() != nullptr &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

TPromptAnswer ClosedAnswer(const TPromptRequest& request) {
  switch (request.buttons) {
    case TPromptButtons::YesNoCancel:
      return TPromptAnswer::Cancel;
    case TPromptButtons::YesNo:
      return TPromptAnswer::No;
    default:
      return TPromptAnswer::Ok;
  }
}

TRoutedPrompt::TRoutedPrompt(QObject* window, std::shared_ptr<TPrompt> boxes)
    : window_(window), boxes_(std::move(boxes)) {}

void TRoutedPrompt::SetClosing(bool closing) { g_closing = closing; }

bool TRoutedPrompt::Closing() { return g_closing.load(); }

bool TRoutedPrompt::WorkWaits() { return g_workWaits.load() > 0; }

TPromptAnswer TRoutedPrompt::Ask(const TPromptRequest& request) {
  if (g_closing) return ClosedAnswer(request);
  if (OnWindowThread()) {
    NoteThreadDuty(TThreadDuty::WindowOpen);
    return boxes_->Ask(request);
  }
  QObject* const window = window_.data();
  if (window == nullptr) return ClosedAnswer(request);
  // The posted call holds its own share of the boxes, so it does not depend on this object still
  // being there when it runs.
  const std::shared_ptr<TPrompt> boxes = boxes_;
  if (request.buttons == TPromptButtons::Ok) {
    PostThreadMessage(window, TThreadMessage::Box, [boxes, request] {
      // Closing may have begun while the call sat in the queue.
      if (g_closing) return;
      NoteThreadDuty(TThreadDuty::WindowOpen);
      (void)boxes->Ask(request);
    });
    return TPromptAnswer::Ok;
  }
  // Shared with the posted call, which may still set the answer after the waiting side has given
  // up on closing.
  auto answer = std::make_shared<std::promise<TPromptAnswer>>();
  std::future<TPromptAnswer> answered = answer->get_future();
  PostThreadMessage(window, TThreadMessage::Box, [boxes, request, answer] {
    if (g_closing) {
      answer->set_value(ClosedAnswer(request));
      return;
    }
    NoteThreadDuty(TThreadDuty::WindowOpen);
    answer->set_value(boxes->Ask(request));
  });
  // A window that closes, or ends, before it answers leaves the box closed.
  ++g_workWaits;
  // Waking every 50 ms lets the wait notice closing even when no answer comes.
  while (answered.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (g_closing) {
      --g_workWaits;
      return ClosedAnswer(request);
    }
  }
  --g_workWaits;
  return answered.get();
}

}  // namespace quorlen
