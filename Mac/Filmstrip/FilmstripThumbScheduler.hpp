#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

// Decodes filmstrip thumbnails off the main thread, at most `width` (2) at a time, in a queue order the
// workspace keeps adjusting to what is on screen.
//
// Threads: every member is called on the main queue and takes the scheduler's own lock for its look-ups
// and changes; no closure is ever called under it, and no other lock is taken while it is held. Decodes
// run on the concurrent queue given at creation (the global queue by default) with `decode`; each
// result then goes to `onImage` on the main queue, after which the task ends there (leaves the in-flight
// set, frees its slot and pumps the next one). A photo thus leaves the in-flight set only after its
// result reached the main thread. Work items hold the scheduler weakly: when it is gone, `onImage` still
// runs and the task end is skipped. Made through `make`, owned by the workspace's thumbnail component.
class FilmstripThumbScheduler : public std::enable_shared_from_this<FilmstripThumbScheduler> {
 public:
  using Decode = std::function<std::optional<ShootingDisplayImage>(
      const std::string& photoID, const std::filesystem::path& original,
      const std::optional<std::filesystem::path>& persistent, bool bypass, std::int64_t generation)>;
  using OnImage = std::function<void(
      const std::string& photoID, const std::optional<ShootingDisplayImage>& image, std::int64_t generation)>;

  struct Request {
    std::filesystem::path original;
    std::optional<std::filesystem::path> persistent;  // the library thumbnail file, when there is one
    std::int64_t generation = 0;
    bool bypass = false;
  };

  static std::shared_ptr<FilmstripThumbScheduler> make(
      Decode decode, OnImage onImage, DispatchQueue queue = DispatchQueue::global(),
      std::function<void(const std::string&)> onDecodeStart = {});

  const int width = ShootingPreviewPolicy::thumbnailConcurrency;

  // Queues the photo (at the front when urgent, else at the end, moving it if it was queued) and pumps;
  // false and nothing queued when its decode runs.
  bool enqueue(const std::string& photoID, Request request, bool urgent);
  // Starts queued decodes while fewer than `width` run. IDs without a request are dropped.
  void pump();
  // Moves a queued photo to the front; nothing for the front photo or one not queued.
  void promote(const std::string& photoID);
  // Keeps in the queue only the IDs of `keep`, in queue order; returns the removed ones in their former
  // order. Their requests stay until they are queued again.
  std::vector<std::string> retainOnly(const std::set<std::string>& keep);
  // Reorders the queue: the queued IDs of `onScreenOrdered` first, then the rest.
  void prioritize(const std::vector<std::string>& onScreenOrdered);
  // Empties the queue, the requests and the in-flight set. Running decodes still end through their task
  // end and count down, so new work starts only once fewer than `width` run.
  void reset();

  bool isQueued(const std::string& photoID) const;
  bool isInFlight(const std::string& photoID) const;
  std::vector<std::string> queued() const;
  std::set<std::string> inFlight() const;
  int active() const;

  // Decodes running in this process right now, counted inside the decode closure itself, and the most
  // that ever ran at once since `resetDecodePeak`: what the width promises, seen from where the work
  // runs. Any thread.
  static int decodesRunning();
  static int decodePeak();
  static void resetDecodePeak();

  FilmstripThumbScheduler(Decode decode, OnImage onImage, DispatchQueue queue,
                          std::function<void(const std::string&)> onDecodeStart);

 private:
  void finishTask(const std::string& photoID);

  const Decode decode_;
  const OnImage onImage_;
  const std::function<void(const std::string&)> onDecodeStart_;
  const DispatchQueue queue_;

  mutable std::mutex lock_;
  std::vector<std::string> order_;           // guarded by lock_
  std::map<std::string, Request> requests_;  // guarded by lock_: url, persistent, generation, bypass
  std::set<std::string> inflight_;           // guarded by lock_
  int active_ = 0;                           // guarded by lock_
};

}  // namespace kelmora
