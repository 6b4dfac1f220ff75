// A queue of at most `bound` items: pushing onto a full one drops the
// oldest item and counts it. Not locked; its owner locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace ltr {

template <class T>
class DropOldestQueue {
 public:
  explicit DropOldestQueue(std::size_t bound) : bound_(bound == 0 ? 1 : bound) {}

  // The older item that had to go, if one did.
  std::optional<T> push(T item) {
    std::optional<T> dropped;
    if (items_.size() >= bound_) {
      dropped = std::move(items_.front());
      items_.pop_front();
      ++dropped_;
    }
    items_.push_back(std::move(item));
    return dropped;
  }
  std::optional<T> pop() {
    if (items_.empty()) return std::nullopt;
    T front = std::move(items_.front());
    items_.pop_front();
    return front;
  }
  // Back at the front, after a hand-over that failed: it is the oldest.
  // False when the queue is full meanwhile and it is dropped instead.
  bool pushFront(T item) {
    if (items_.size() >= bound_) {
      ++dropped_;
      return false;
    }
    items_.push_front(std::move(item));
    return true;
  }
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  std::size_t bound() const { return bound_; }
  std::uint64_t dropped() const { return dropped_; }

 private:
  std::size_t bound_;
  std::deque<T> items_;
  std::uint64_t dropped_ = 0;
};

}  // namespace ltr
