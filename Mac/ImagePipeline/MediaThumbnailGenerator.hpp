#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

// Square-bounded thumbnails of received files at an exact pixel size, decoded off the main queue by two
// workers. Stills go through Platform/ImageIO with a pixel limit read from the header before any pixel
// is decoded (a phone chooses what it sends); a video gives its poster frame when `posterFrame` finds
// one, else no image (the view shows the kind's icon); a file of no known kind tries the still decoders,
// then the poster. Every request is completed exactly once on the
// main queue: with the image, with none on failure, or with none at once when cancelled first (a later
// decode of it is then dropped). Requests wait in order; a cancelled one that has not started is never
// decoded. The generator may be destroyed with work pending: pending requests are completed with none.
class MediaThumbnailGenerator {
 public:
  using Completion = std::function<void(std::optional<ImageBitmapRef>)>;
  enum class Source { still, video, any };

  struct Options {
    std::size_t workers = 2;
    // Sources with more stored pixels than this are refused unread (48 MP by default).
    std::uint64_t maxSourcePixels = 48'000'000;
    // The upright first frame of a video at most `pixelSize` on its longer side; none when there is no
    // poster reader or the file has no frame. Runs on a worker.
    std::function<std::optional<ImageBitmapRef>(const std::filesystem::path&, std::int32_t pixelSize)>
        posterFrame;
  };

  // One request; cancelling it completes it with none unless it already completed. Any thread.
  class Ticket {
   public:
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }

   private:
    friend class MediaThumbnailGenerator;
    // Claims the one completion; true for the first caller only.
    bool claim() { return !completed_.exchange(true); }
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> completed_{false};
    Completion completion_;
  };

  MediaThumbnailGenerator();
  explicit MediaThumbnailGenerator(Options options);
  ~MediaThumbnailGenerator();
  MediaThumbnailGenerator(const MediaThumbnailGenerator&) = delete;
  MediaThumbnailGenerator& operator=(const MediaThumbnailGenerator&) = delete;

  // Any thread; the completion still runs on the main queue. `pixelSize` below 1 is taken as 1.
  std::shared_ptr<Ticket> generate(std::filesystem::path path, std::int32_t pixelSize, Source source,
                                   Completion completion);

 private:
  struct Job {
    std::filesystem::path path;
    std::int32_t pixelSize;
    Source source;
    std::shared_ptr<Ticket> ticket;
  };
  struct Shared;
  static void runNext(const std::shared_ptr<Shared>& shared);
  static void complete(const std::shared_ptr<Ticket>& ticket, std::optional<ImageBitmapRef> image);

  std::shared_ptr<Shared> shared_;
  std::vector<DispatchQueue> workers_;
  std::atomic<std::size_t> nextWorker_{0};
};

}  // namespace kelmora
