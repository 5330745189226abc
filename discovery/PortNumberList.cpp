#include "discovery/PortNumberList.h"

#include <algorithm>

namespace discovery {

bool PortNumberList::Append(std::int32_t number) {
  if (static_cast<std::size_t>(count_) >= kCapacity) {
    return false;
  }
  numbers_[static_cast<std::size_t>(count_++)] = number;
  return true;
}

void PortNumberList::SortAscending() {
  // A plain comparison: ordering by subtraction overflows for numbers far apart.
  std::sort(numbers_.begin(), numbers_.begin() + count_);
}

PortNumberList IntersectPortLists(const PortNumberList& present, const PortNumberList& openable) {
  PortNumberList candidates;
  for (std::int32_t p : present) {
    for (std::int32_t o : openable) {
      if (p == o && !candidates.Append(p)) {
        return candidates;
      }
    }
  }
  return candidates;
}

PortNumberList OnlyPort(const PortNumberList& list, std::int32_t number) {
  PortNumberList only;
  for (std::int32_t entry : list) {
    if (entry == number) only.Append(entry);
  }
  return only;
}

}  // namespace discovery
