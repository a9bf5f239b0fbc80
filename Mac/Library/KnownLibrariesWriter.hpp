#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Library/KnownLibrariesFile.hpp"

namespace kelmora {

// The one writer of known-libraries.json. Callers hand in a snapshot of the whole catalog; each save gets
// the next generation, and the serial queue writes a snapshot only when no newer one has been handed in
// since, so an older table never lands after a newer one and bursts of saves coalesce into one write.
// Writes are atomic; a failed write is retried by the next save.
class KnownLibrariesWriter {
 public:
  explicit KnownLibrariesWriter(std::filesystem::path directory);
  ~KnownLibrariesWriter();
  KnownLibrariesWriter(const KnownLibrariesWriter&) = delete;
  KnownLibrariesWriter& operator=(const KnownLibrariesWriter&) = delete;

  // Any thread. Returns the snapshot's generation (1, 2, …).
  std::uint64_t save(KnownLibrariesFile snapshot);
  // Blocks until every save handed in before the call has been written or skipped. Not from the
  // writer's own queue.
  void flush() const;
  // The generation of the snapshot now on disk (0 before the first successful write).
  std::uint64_t writtenGeneration() const;

  const std::filesystem::path& filePath() const { return path_; }

 private:
  struct State;
  std::filesystem::path path_;
  std::shared_ptr<State> state_;
  DispatchQueue queue_;
};

}  // namespace kelmora
