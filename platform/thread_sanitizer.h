#pragma once
// Happens-before edges for ThreadSanitizer where the order between two
// threads is kept by a library it cannot see: Qt queues a call for another
// thread under its own lock, inside a library not built with the sanitizer,
// so the call's object, written by the thread that posts it and read by the
// thread that runs it, would look unordered. The thread that hands an object
// over releases its address once it has written it; the thread that takes it
// acquires the same address before reading it. Nothing without the sanitizer.
#if defined(__SANITIZE_THREAD__)
#define QUORLEN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORLEN_THREAD_SANITIZER 1
#endif
#endif

#ifdef QUORLEN_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace quorlen {

inline void SanitizerRelease(void* address) {
#ifdef QUORLEN_THREAD_SANITIZER
  __tsan_release(address);
#else
  (void)address;
#endif
}

inline void SanitizerAcquire(void* address) {
#ifdef QUORLEN_THREAD_SANITIZER
  __tsan_acquire(address);
#else
  (void)address;
#endif
}

}  // namespace quorlen
