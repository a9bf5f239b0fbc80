#pragma once
// Probes the headers of files added to the conversion list on one fixed set of lanes shared by every
// add, so that several quick adds queue their files behind each other instead of each starting a
// thread per processor. The lanes run as items of the global queue; a caller waits for nothing.
// Thread-safe; `probe` may be called from any thread, and `done` is called on a lane (or, for an empty
// list, on the calling thread), once, after the last of its files.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Shared/Conversion/ImageConvertSourceInfo.hpp"

namespace kelmora {

class ImageConvertProbeLanes : public std::enable_shared_from_this<ImageConvertProbeLanes> {
 public:
  using Probe = std::function<std::optional<ImageConvertSourceInfo>(const std::filesystem::path&)>;
  using Infos = std::vector<std::optional<ImageConvertSourceInfo>>;
  using Done = std::function<void(Infos)>;

  // At most `lanes` (at least 1) files are probed at once, by `probe` (the engine's probeSource when
  // not given).
  static std::shared_ptr<ImageConvertProbeLanes> create(unsigned lanes, Probe probe = {});

  // Probes `urls` after the files of earlier calls; `done` gets one answer per file, in the order given.
  void probe(std::vector<std::filesystem::path> urls, Done done);

  unsigned lanes() const { return lanes_; }

 private:
  ImageConvertProbeLanes(unsigned lanes, Probe probe);

  struct Batch {
    std::vector<std::filesystem::path> urls;
    Infos infos;
    std::size_t remaining = 0;
    Done done;
  };
  struct Task {
    std::shared_ptr<Batch> batch;
    std::size_t index = 0;
  };

  void runLane();

  const unsigned lanes_;
  const Probe probe_;
  std::mutex mutex_;
  std::deque<Task> queue_;  // guarded by mutex_
  unsigned running_ = 0;    // lanes at work; guarded by mutex_
};

}  // namespace kelmora
