#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Mac/ImagePipeline/MediaThumbnailGenerator.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Shared/Link/MediaTransferPayloads.hpp"

namespace kelmora {

class MediaThumbnailCache;

// Loads the thumbnail of a received file without touching the disk on the main queue: the file's
// status, the cache key made from it and the cache lookup run on a utility queue of the loader's own,
// and only a miss goes on to the generator. A path where nothing is, or a folder, answers none without
// a generation; failures are not remembered, so the next load tries again. Loads of one key that run at
// the same time are not merged. The kind only chooses how the generator reads the file (`other` tries
// the still decoders, then a video's first frame).
//
// The completion runs on the main queue at most once: with the image or none, and not at all once the
// ticket was cancelled (a cancelled load neither caches nor delivers its result). The loader may be
// destroyed with loads pending; they then end without calling back. The cache and generator must
// outlive the loader.
class MediaThumbnailLoader {
 public:
  using Completion = std::function<void(std::optional<ImageBitmapRef>)>;

  class Ticket {
   public:
    // Any thread. Cancels the generation too when it has started.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }

   private:
    friend class MediaThumbnailLoader;
    std::atomic<bool> cancelled_{false};
    std::mutex lock_;
    std::shared_ptr<MediaThumbnailGenerator::Ticket> generation_;  // guarded by lock_
  };

  MediaThumbnailLoader(MediaThumbnailGenerator& generator, MediaThumbnailCache& cache);
  ~MediaThumbnailLoader();
  MediaThumbnailLoader(const MediaThumbnailLoader&) = delete;
  MediaThumbnailLoader& operator=(const MediaThumbnailLoader&) = delete;

  // The process's loader over its one generator and cache (the received-file rows share them).
  static MediaThumbnailLoader& shared();

  // Main queue. A square of `points` at `scale`: the thumbnail is asked for at trunc(points × scale)
  // pixels. An empty path answers none.
  std::shared_ptr<Ticket> load(std::string path, MediaKind kind, double points, double scale,
                               Completion completion);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kelmora
