#include "common/reports/row_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quorlen::testing {
namespace {

struct TBlock {
  char* Bytes;
  std::size_t Size;
};

// Blocks of every size a row may take, small ones, ones larger than a whole
// mapping, each aligned as asked, filled and read back after all were made.
TEST(RowMemoryTest, BlocksKeepTheirBytesAcrossMappingsAndAfterARelease) {
  struct Case {
    std::size_t size;
    std::size_t alignment;
  };
  const Case cases[] = {{1, 1},        {50, 1},    {270, 1},  {100, 8},   {3, 4},
                        {70000, 1},    {1, 16},    {0, 1},    {3 << 20, 1}, {64 << 10, 8}};
  TRowMemory memory;
  for (int round = 0; round < 2; ++round) {
    std::vector<TBlock> blocks;
    for (int repeat = 0; repeat < 10; ++repeat) {
      for (const Case& c : cases) {
        auto* bytes = static_cast<char*>(memory.allocate(c.size, c.alignment));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % c.alignment, 0u) << c.size;
        std::memset(bytes, static_cast<char>('a' + blocks.size() % 26), c.size);
        blocks.push_back({bytes, c.size});
      }
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      ASSERT_EQ(std::string(blocks[i].Bytes, blocks[i].Size), std::string(blocks[i].Size, static_cast<char>('a' + i % 26)))
          << "block " << i;
    }
    memory.deallocate(blocks.front().Bytes, blocks.front().Size, 1);  // forgotten until the release
    memory.Release();
  }
}

}  // namespace
}  // namespace quorlen::testing
