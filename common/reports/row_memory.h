#pragma once
// Memory for the rows of a loaded report. A list of a million rows is
// written once and freed at once, and a heap block of its own for each row
// cost more in the allocator and in fresh pages than the load's own work:
// here rows are cut one after another from large mappings, which the kernel
// may back with huge pages, and everything goes back in one step. A single
// block given back is only forgotten until then.
#include <cstddef>
#include <memory_resource>
#include <vector>

namespace quorlen {

class TRowMemory : public std::pmr::memory_resource {
 public:
  TRowMemory() = default;
  ~TRowMemory() override { Release(); }
  TRowMemory(const TRowMemory&) = delete;
  TRowMemory& operator=(const TRowMemory&) = delete;

  // Gives back every block at once; the rows cut from them must be gone.
  void Release();

 private:
  struct TMapping {
    void* Base;
    std::size_t Size;
  };

  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::vector<TMapping> mappings_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t nextSize_ = 0;
};

}  // namespace quorlen
