/*
 * Numbers each snapshot as it is handed in and lets a serial queue write the newest. save raises a
 * shared counter and queues a block that checks its number before writing; flush waits behind the
 * queued blocks with an empty one.
 */
#include "Mac/Library/KnownLibrariesWriter.hpp"

#include <atomic>

#include "Platform/FileSystem/FileSystem.hpp"

namespace kelmora {

// Shared with the queued blocks, which therefore need no pointer to the writer.
struct KnownLibrariesWriter::State {
  std::atomic<std::uint64_t> requested{0};
  std::atomic<std::uint64_t> written{0};
};

KnownLibrariesWriter::KnownLibrariesWriter(std::filesystem::path directory)
    : path_(std::move(directory) / KnownLibrariesFile::fileName),
      state_(std::make_shared<State>()),
      queue_(DispatchQueue::serial("app.kelmora.mac.library-catalog")) {}

KnownLibrariesWriter::~KnownLibrariesWriter() {
  flush();
}

std::uint64_t KnownLibrariesWriter::save(KnownLibrariesFile snapshot) {
  const std::uint64_t generation = state_->requested.fetch_add(1) + 1;
  queue_.async([state = state_, path = path_, generation, snapshot = std::move(snapshot)] {
    // If saves 1, 2 and 3 are queued before the first block runs, requested is 3, so blocks 1 and
    // 2 return and only 3 writes.
    if (generation < state->requested.load() || generation <= state->written.load()) return;
    auto text = encodeKnownLibraries(snapshot);
    if (!text) return;
    // A folder that cannot be made fails the write below, which leaves the generation unwritten for the next
    // one.
    (void)FileSystem::createDirectories(path.parent_path());
    if (FileSystem::writeAtomically(path, *text)) state->written.store(generation);
  });
  return generation;
}

void KnownLibrariesWriter::flush() const {
  queue_.sync([] {});
}

std::uint64_t KnownLibrariesWriter::writtenGeneration() const {
  return state_->written.load();
}

}  // namespace kelmora
