// A list of up to 256 COM port numbers: the number n names the device "\\.\COMn".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace discovery {

class PortNumberList {
 public:
  static constexpr std::size_t kCapacity = 256;

  std::int32_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  std::int32_t operator[](std::size_t index) const { return numbers_[index]; }
  const std::int32_t* begin() const { return numbers_.data(); }
  const std::int32_t* end() const { return numbers_.data() + count_; }

  void Clear() { count_ = 0; }

  // Appends `number`; false, with the list unchanged, when it already holds 256 numbers.
  bool Append(std::int32_t number);

  // Ascending numeric order; the order of equal numbers is not defined.
  void SortAscending();

 private:
  std::int32_t count_ = 0;
  std::array<std::int32_t, kCapacity> numbers_{};
};

// For each number of `present` and each of `openable`, in order, every equal pair appends the
// number once: a number that occurs twice in both lists occurs four times. The result stops
// growing at 256 numbers.
PortNumberList IntersectPortLists(const PortNumberList& present, const PortNumberList& openable);

// The occurrences of `number` in `list`, and nothing else.
PortNumberList OnlyPort(const PortNumberList& list, std::int32_t number);

}  // namespace discovery
