#include "common/reports/row_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace quorlen {

namespace {

// A small report takes one small mapping; each next one doubles, up to the
// size past which more would only be slack.
constexpr std::size_t kFirstMappingSize = std::size_t{64} << 10;
constexpr std::size_t kLargestMappingSize = std::size_t{32} << 20;
constexpr std::size_t kHugePageSize = std::size_t{2} << 20;
constexpr std::size_t kPageSize = 4096;

std::size_t RoundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

}  // namespace

void* TRowMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
  const auto at = reinterpret_cast<std::uintptr_t>(next_);
  std::size_t skip = RoundUp(at, alignment) - at;
  if (next_ == nullptr || skip + bytes > left_) {
    nextSize_ = nextSize_ == 0 ? kFirstMappingSize : std::min(nextSize_ * 2, kLargestMappingSize);
    std::size_t size = std::max(nextSize_, bytes);
    size = RoundUp(size, size >= kHugePageSize ? kHugePageSize : kPageSize);
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    // Only advice: without huge pages the rows still fit, in more faults.
    if (size >= kHugePageSize) (void)::madvise(base, size, MADV_HUGEPAGE);
    mappings_.push_back({base, size});
    next_ = static_cast<char*>(base);
    left_ = size;
    skip = 0;  // a mapping starts on a page, aligned for any row
  }
  void* block = next_ + skip;
  next_ += skip + bytes;
  left_ -= skip + bytes;
  return block;
}

void TRowMemory::Release() {
  for (const TMapping& mapping : mappings_) ::munmap(mapping.Base, mapping.Size);
  mappings_.clear();
  next_ = nullptr;
  left_ = 0;
  nextSize_ = 0;
}

}  // namespace quorlen
