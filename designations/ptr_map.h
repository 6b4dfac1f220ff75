// A map from a 16-bit ID to an entry that carries that ID: 256 blocks of 256
// entry pointers, a block allocated the first time a key of its range is
// used. Lookup is constant time and never allocates; entries are visited in
// ascending ID order. The map owns its blocks, never its entries.
#pragma once

#include <cstdint>
#include <new>

#include "console/fatal.h"

namespace ltr {

template <class T>
class ptrMap {
 public:
  using Visitor = void (*)(T* entry, void* context);

  ptrMap() : blocks(new (std::nothrow) T**[256]()), blockCount(256), blockSize(256), count(0) {
    if (blocks == nullptr) fatalError("can't get base block for map");
  }
  ptrMap(const ptrMap&) = delete;
  ptrMap& operator=(const ptrMap&) = delete;

  virtual ~ptrMap() {
    clear();
    for (std::int32_t b = 0; b < blockCount; ++b) delete[] blocks[b];
    delete[] blocks;
  }

  T* find(std::uint16_t key) const {
    T** block = blocks[key / blockSize];
    return block == nullptr ? nullptr : block[key % blockSize];
  }

  void insert(T* entry) {
    T*& slot = slotOf(entry->id);
    if (slot != nullptr && slot != entry) fatalError("attempt to overwrite map entry!");
    // The same entry stored again is already counted.
    if (slot == entry) return;
    slot = entry;
    ++count;
  }

  void remove(T* entry) {
    T*& slot = slotOf(entry->id);
    if (slot == nullptr) fatalError("attempt to remove non-existent map entry");
    slot = nullptr;
    --count;
  }

  // The visitor may remove (and free) the entry it is given and may insert
  // others: each slot is read once, in order, and a block's pointer only when
  // the walk reaches it, so an entry inserted above the current key is
  // visited in the same pass and one at or below it is not.
  void forEach(Visitor visit, void* context) {
    forEachEntry([&](T* e) { visit(e, context); });
  }
  template <class F>
  void forEachEntry(F&& visit) {
    forEachIn(0, 0xFFFF, visit);
  }
  // The same over the keys first..last only.
  template <class F>
  void forEachIn(std::uint16_t first, std::uint16_t last, F&& visit) {
    if (count == 0) return;
    for (std::int32_t b = first / blockSize; b <= last / blockSize; ++b) {
      T** block = blocks[b];
      if (block == nullptr) continue;
      const std::int32_t lo = b == first / blockSize ? first % blockSize : 0;
      const std::int32_t hi = b == last / blockSize ? last % blockSize : blockSize - 1;
      for (std::int32_t s = lo; s <= hi; ++s)
        if (T* e = block[s]; e != nullptr) visit(e);
    }
  }

  // Forgets every entry; blocks stay allocated for reuse.
  void clear() {
    if (count == 0) return;
    count = 0;
    for (std::int32_t b = 0; b < blockCount; ++b)
      if (T** block = blocks[b]; block != nullptr)
        for (std::int32_t s = 0; s < blockSize; ++s) block[s] = nullptr;
  }

  std::uint32_t size() const { return count; }
  bool blockAllocated(std::int32_t index) const { return blocks[index] != nullptr; }

 protected:
  T**& blockOf(std::uint16_t key) {
    T**& block = blocks[key / blockSize];
    if (block == nullptr) {
      block = new (std::nothrow) T*[blockSize]();
      if (block == nullptr) fatalError("can't allocate block of pointers for map");
    }
    return block;
  }
  T*& slotOf(std::uint16_t key) { return blockOf(key)[key % blockSize]; }

  T*** blocks;
  std::int32_t blockCount;
  std::uint16_t blockSize;
  // Wider than the ID: 65,536 entries must not read as none.
  std::uint32_t count;
};

}  // namespace ltr
