/*
 * Keeps released pixel blocks on one process-wide, mutex-guarded shelf, so that a later request
 * for exactly the same size can reuse them. Blocks join at the back and are evicted from the
 * front; system allocation and freeing happen outside the lock.
 */
#include "Platform/ImageIO/FloatPixels.hpp"

#include <cstdlib>
#include <deque>
#include <mutex>

#include "Platform/FileSystem/FileSystem.hpp"

namespace kelmora::PixelBlocks {
namespace {

struct Kept {
  void* block = nullptr;
  std::size_t bytes = 0;
};

struct Shelf {
  std::mutex lock;
  std::deque<Kept> blocks;  // oldest first
  std::size_t bytes = 0;
};

Shelf& shelf() {
  static Shelf* kept = new Shelf;  // never destroyed: buffers may be released during exit
  return *kept;
}

}  // namespace

void* take(std::size_t bytes) {
  {
    Shelf& s = shelf();
    const std::lock_guard lock(s.lock);
    // Searches from the most recently released block. A reused block still holds its old contents.
    for (auto it = s.blocks.rbegin(); it != s.blocks.rend(); ++it) {
      if (it->bytes != bytes) continue;
      void* block = it->block;
      s.bytes -= it->bytes;
      // erase needs a forward iterator, and a reverse iterator's base() lies one element further
      // on, hence the step before converting.
      s.blocks.erase(std::next(it).base());
      return block;
    }
  }
  void* block = std::malloc(bytes);
  if (!block) throw std::bad_alloc();
  // Fresh memory costs a page fault per 4 KiB on first touch, tens of thousands for one large bitmap.
  FileSystem::adviseHugePages(block, bytes);
  return block;
}

void give(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  // Such a block could never fit and would push out all the others first.
  if (bytes > keptBytes) {
    std::free(block);
    return;
  }
  std::deque<Kept> released;
  {
    Shelf& s = shelf();
    const std::lock_guard lock(s.lock);
    s.blocks.push_back({block, bytes});
    s.bytes += bytes;
    // Four blocks of 100 MiB total 400, over the 384 limit, so the oldest goes and 300 remain.
    while (s.blocks.size() > keptBlocks || s.bytes > keptBytes) {
      released.push_back(s.blocks.front());
      s.bytes -= s.blocks.front().bytes;
      s.blocks.pop_front();
    }
  }
  for (const Kept& k : released) std::free(k.block);
}

void releaseAll() noexcept {
  std::deque<Kept> released;
  {
    Shelf& s = shelf();
    const std::lock_guard lock(s.lock);
    released.swap(s.blocks);
    s.bytes = 0;
  }
  for (const Kept& k : released) std::free(k.block);
}

std::size_t keptCount() noexcept {
  Shelf& s = shelf();
  const std::lock_guard lock(s.lock);
  return s.blocks.size();
}

}  // namespace kelmora::PixelBlocks
