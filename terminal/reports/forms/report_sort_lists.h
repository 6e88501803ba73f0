#pragma once
// The rule of a page's three sort lists: a list at "<None>" (item 0) sets the
// lists after it back to "<None>" and disables them with their labels; a list
// with a key enables the next one. Setting a list here runs none of its
// handlers.
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <array>
#include <cstddef>

namespace quorlen {

struct TSortLists {
  std::array<QComboBox*, 3> lists;
  std::array<QLabel*, 3> labels;
};

// After list `changed` (0 or 1) changed.
inline void ApplySortListRule(const TSortLists& sort, std::size_t changed) {
  if (sort.lists[changed]->currentIndex() > 0) {
    sort.lists[changed + 1]->setEnabled(true);
    sort.labels[changed + 1]->setEnabled(true);
    return;
  }
  for (std::size_t next = changed + 1; next < sort.lists.size(); ++next) {
    const QSignalBlocker quiet(sort.lists[next]);
    sort.lists[next]->setCurrentIndex(0);
    sort.lists[next]->setEnabled(false);
    sort.labels[next]->setEnabled(false);
  }
}

}  // namespace quorlen
