#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Shared/StorageBenchmark/StorageBenchmarkRecords.hpp"

// The objects the copy workers of one benchmark run share; each guards its fields with a lock of its
// own (the create gate with its condition variable). Every member may be called from any thread.
namespace kelmora {

// Copies, destination creations and closes in flight, with the most seen at once.
class StorageBenchmarkOverlap {
 public:
  enum class Kind { pipeline, create, close };
  void enter(Kind kind);
  void leave(Kind kind);
  std::int64_t maxPipelines() const;
  std::int64_t maxCreates() const;
  std::int64_t maxCloses() const;

 private:
  mutable std::mutex mutex_;
  std::int64_t pipelines_ = 0, creates_ = 0, closes_ = 0;
  std::int64_t storedMaxPipelines_ = 0, storedMaxCreates_ = 0, storedMaxCloses_ = 0;
};

// A gate around creating files at the destination: held, at most one file is created at a time.
class StorageBenchmarkCreateGate {
 public:
  explicit StorageBenchmarkCreateGate(bool held) : held_(held) {}
  // Blocks while the gate is held and another worker is creating.
  void acquire();
  void release();
  std::int64_t maxHolders() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  std::int64_t holders_ = 0;
  std::int64_t storedMaxHolders_ = 0;
};

// The first failure of the workers of one stream copy.
template <class Error>
class StreamCopyState {
 public:
  // Keeps the first error only.
  void fail(Error error) {
    std::lock_guard lock(mutex_);
    if (!stored_) stored_ = std::move(error);
  }
  std::optional<Error> error() const {
    std::lock_guard lock(mutex_);
    return stored_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<Error> stored_;
};

// Per-file samples of a photo transfer run and the gaps between files.
class PhotoProbeState {
 public:
  // `sample.sourceOpenStart` after the previous file's end gives one gap (seconds).
  void add(StorageBenchmarkFileSample sample);
  void fail(std::string error);
  std::vector<StorageBenchmarkFileSample> samples() const;
  std::vector<double> gaps() const;
  std::optional<std::string> error() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> stored_;
  std::vector<StorageBenchmarkFileSample> storedSamples_;
  std::vector<double> storedGaps_;
  std::optional<std::uint64_t> previousClose_;
};

// Byte progress gathered between reports: a report is due once `minInterval` seconds passed.
class ProgressGate {
 public:
  explicit ProgressGate(double minIntervalSeconds) : minInterval_(minIntervalSeconds) {}
  // The bytes gathered since the last report when one is due at `nowSeconds`, else none.
  std::optional<std::int64_t> add(std::int64_t bytes, double nowSeconds);

 private:
  std::mutex mutex_;
  double minInterval_;
  std::int64_t bytes_ = 0;
  double lastEmit_ = 0;
};

}  // namespace kelmora
