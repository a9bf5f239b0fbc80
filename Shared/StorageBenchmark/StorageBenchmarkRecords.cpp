/*
 * Turns the benchmark's choices into text and back, and holds the small locked counters that
 * concurrent copies share. Workers report to the overlap counter, create gate, probe state and
 * progress gate while a copy goes; the runner reads the maxima, samples and gaps once the copies
 * have ended. Each of these objects has its own mutex, and its readers return copies, so no caller
 * holds a reference into guarded state.
 */
#include "Shared/StorageBenchmark/StorageBenchmarkRecords.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "Shared/StorageBenchmark/StorageBenchmarkShared.hpp"

namespace kelmora {

namespace {

// `rawValue` indexes these tables with the enumerator's number, so their order must follow the
// enum declarations.
constexpr std::array<std::string_view, 3> kProfileNames{"quick", "standard", "thorough"};
constexpr std::array<std::string_view, 5> kScopeNames{"allStrategies", "containerOnly", "photoAnalysis",
                                                      "parallelFiles", "serialCreate"};

// The position of the match becomes the enumerator: "standard" is found at 1 and gives
// `StorageBenchmarkProfile::standard`. The text must match exactly; anything else gives nullopt.
template <class E, std::size_t N>
std::optional<E> benchmarkEnumFromRaw(const std::array<std::string_view, N>& names, std::string_view text) {
  const auto it = std::ranges::find(names, text);
  if (it == names.end()) return std::nullopt;
  return static_cast<E>(it - names.begin());
}

// Callers hold the mutex that guards both numbers, so the maximum cannot miss a peak.
void raise(std::int64_t& count, std::int64_t& maximum) {
  ++count;
  maximum = std::max(maximum, count);
}

}  // namespace

std::string_view rawValue(StorageBenchmarkProfile p) {
  return kProfileNames[static_cast<std::size_t>(p)];
}
std::string_view rawValue(StorageBenchmarkScope s) {
  return kScopeNames[static_cast<std::size_t>(s)];
}
std::string_view rawValue(StorageBenchmarkWorkload w) {
  return w == StorageBenchmarkWorkload::large ? "large" : "photo";
}
std::optional<StorageBenchmarkProfile> storageBenchmarkProfileFromRaw(std::string_view text) {
  return benchmarkEnumFromRaw<StorageBenchmarkProfile>(kProfileNames, text);
}
std::optional<StorageBenchmarkScope> storageBenchmarkScopeFromRaw(std::string_view text) {
  return benchmarkEnumFromRaw<StorageBenchmarkScope>(kScopeNames, text);
}

std::string StorageBenchmarkStrategy::id() const {
  if (const auto* stream = std::get_if<Stream>(&kind)) {
    return "stream-" + std::to_string(stream->blockBytes) + "-" + std::to_string(stream->parallelism);
  }
  return "fileManager";
}

void StorageBenchmarkOverlap::enter(Kind kind) {
  std::lock_guard lock(mutex_);
  switch (kind) {
    case Kind::pipeline:
      raise(pipelines_, storedMaxPipelines_);
      break;
    case Kind::create:
      raise(creates_, storedMaxCreates_);
      break;
    case Kind::close:
      raise(closes_, storedMaxCloses_);
      break;
  }
}

void StorageBenchmarkOverlap::leave(Kind kind) {
  std::lock_guard lock(mutex_);
  std::int64_t& count = kind == Kind::pipeline ? pipelines_ : kind == Kind::create ? creates_ : closes_;
  if (count > 0) --count;
}

std::int64_t StorageBenchmarkOverlap::maxPipelines() const {
  std::lock_guard lock(mutex_);
  return storedMaxPipelines_;
}
std::int64_t StorageBenchmarkOverlap::maxCreates() const {
  std::lock_guard lock(mutex_);
  return storedMaxCreates_;
}
std::int64_t StorageBenchmarkOverlap::maxCloses() const {
  std::lock_guard lock(mutex_);
  return storedMaxCloses_;
}

void StorageBenchmarkCreateGate::acquire() {
  std::unique_lock lock(mutex_);
  // A gate that is not held lets everyone in at once but still counts them; a held one admits a
  // single holder.
  changed_.wait(lock, [&] { return !held_ || holders_ == 0; });
  raise(holders_, storedMaxHolders_);
}

void StorageBenchmarkCreateGate::release() {
  {
    std::lock_guard lock(mutex_);
    if (holders_ > 0) --holders_;
  }
  changed_.notify_all();
}

std::int64_t StorageBenchmarkCreateGate::maxHolders() const {
  std::lock_guard lock(mutex_);
  return storedMaxHolders_;
}

void PhotoProbeState::add(StorageBenchmarkFileSample sample) {
  std::lock_guard lock(mutex_);
  // The first sample has no gap, and neither has a file opened before the last recorded close,
  // where the unsigned subtraction would wrap. A close at 2,000,000,000 and an open at
  // 2,500,000,000 give 0.5 s.
  if (previousClose_ && sample.sourceOpenStart >= *previousClose_) {
    storedGaps_.push_back(static_cast<double>(sample.sourceOpenStart - *previousClose_) / 1e9);
  }
  previousClose_ = sample.sourceCloseEnd;
  storedSamples_.push_back(std::move(sample));
}

void PhotoProbeState::fail(std::string error) {
  std::lock_guard lock(mutex_);
  // Later errors are dropped, so the one that stopped the other workers survives.
  if (!stored_) stored_ = std::move(error);
}

std::vector<StorageBenchmarkFileSample> PhotoProbeState::samples() const {
  std::lock_guard lock(mutex_);
  return storedSamples_;
}

std::vector<double> PhotoProbeState::gaps() const {
  std::lock_guard lock(mutex_);
  return storedGaps_;
}

std::optional<std::string> PhotoProbeState::error() const {
  std::lock_guard lock(mutex_);
  return stored_;
}

std::optional<std::int64_t> ProgressGate::add(std::int64_t bytes, double nowSeconds) {
  std::lock_guard lock(mutex_);
  bytes_ += bytes;
  if (nowSeconds - lastEmit_ < minInterval_) return std::nullopt;
  lastEmit_ = nowSeconds;
  // Bytes held back go out with the next report. Even 0 bytes give a filled optional, so callers
  // may test it as a plain yes.
  return std::exchange(bytes_, 0);
}

}  // namespace kelmora
