/*
 * Turns a file path and a display size into a thumbnail by way of a memory cache. `load` hops to a
 * serial queue, where `stat` supplies the modification time and size for the cache key. A hit is
 * posted to the main queue; a miss starts a generation whose completion fills the cache and calls
 * back. The ticket is checked again after each hop between queues, since a cancel may arrive while
 * the request is waiting.
 */
#include "Mac/ImagePipeline/MediaThumbnailLoader.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "Mac/ImagePipeline/MediaThumbnailCache.hpp"
#include "Platform/Media/VideoFrameReader.hpp"

namespace kelmora {

// Kept apart from the loader so that queued blocks can hold it weakly: a block that starts after
// the loader is destroyed finds nothing and returns, while one already running keeps it alive to
// its end.
struct MediaThumbnailLoader::State {
  MediaThumbnailGenerator& generator;
  MediaThumbnailCache& cache;
  DispatchQueue queue = DispatchQueue::serial("app.kelmora.imagepipeline.thumbnail-keys");
};

namespace {

MediaThumbnailGenerator::Options sharedGeneratorOptions() {
  MediaThumbnailGenerator::Options options;
  // Captured as a number, so the poster reader gets the same pixel limit as the still decoders
  // without referring to `options`, which is gone once this function returns.
  const std::uint64_t limit = options.maxSourcePixels;
  // A received video shows its first frame, as the filmstrip does.
  options.posterFrame = [limit](const std::filesystem::path& path,
                                std::int32_t pixelSize) -> std::optional<ImageBitmapRef> {
    auto frame = VideoFrameReader::posterFrame(path, pixelSize, limit);
    if (!frame) return std::nullopt;
    return std::move(*frame);
  };
  return options;
}

MediaThumbnailGenerator::Source sourceFor(MediaKind kind) {
  switch (kind) {
    case MediaKind::video:
      return MediaThumbnailGenerator::Source::video;
    case MediaKind::photo:
    case MediaKind::livePhoto:
      return MediaThumbnailGenerator::Source::still;
    case MediaKind::other:
      return MediaThumbnailGenerator::Source::any;
  }
  // For a value outside the cases above, which an enum can hold; it is then tried as a file of
  // unknown kind.
  return MediaThumbnailGenerator::Source::any;
}

void deliver(const std::shared_ptr<MediaThumbnailLoader::Ticket>& ticket,
             const MediaThumbnailLoader::Completion& completion, std::optional<ImageBitmapRef> image) {
  DispatchQueue::main().async([ticket, completion, image = std::move(image)] {
    if (!ticket->isCancelled() && completion) completion(image);
  });
}

}  // namespace

void MediaThumbnailLoader::Ticket::cancel() {
  // The flag is set before the lock is taken, and `load` stores the generation under that lock
  // before reading the flag. Whichever side locks second therefore sees what the other wrote, and
  // the generation is cancelled in either order. If both cancel it, its single claim makes the
  // second call harmless.
  cancelled_ = true;
  std::shared_ptr<MediaThumbnailGenerator::Ticket> generation;
  {
    std::lock_guard guard(lock_);
    generation = generation_;
  }
  if (generation) generation->cancel();
}

MediaThumbnailLoader::MediaThumbnailLoader(MediaThumbnailGenerator& generator, MediaThumbnailCache& cache)
    : state_(std::make_shared<State>(State{generator, cache})) {}

MediaThumbnailLoader::~MediaThumbnailLoader() = default;

// Never destroyed, as the other shared image stores: its queue may still be at work while the process
// exits and runs the destructors of statics.
MediaThumbnailLoader& MediaThumbnailLoader::shared() {
  static auto* generator = new MediaThumbnailGenerator(sharedGeneratorOptions());
  static auto* cache = new MediaThumbnailCache;
  static auto* loader = new MediaThumbnailLoader(*generator, *cache);
  return *loader;
}

std::shared_ptr<MediaThumbnailLoader::Ticket> MediaThumbnailLoader::load(std::string path, MediaKind kind,
                                                                         double points, double scale,
                                                                         Completion completion) {
  auto ticket = std::make_shared<Ticket>();
  if (path.empty()) {
    deliver(ticket, completion, std::nullopt);
    return ticket;
  }
  state_->queue.async([weak = std::weak_ptr<State>(state_), ticket, path = std::move(path), kind, points,
                       scale, completion = std::move(completion)] {
    auto state = weak.lock();
    if (!state || ticket->isCancelled()) return;
    struct stat info {};
    // `stat` follows links, so a link to a file is keyed by its target's time and size, and a link
    // to a folder is refused.
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
      deliver(ticket, completion, std::nullopt);
      return;
    }
    // Nanoseconds become the fraction: 10 s and 500,000,000 ns give 10.5.
    const double modified = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
    const std::string key = MediaThumbnailCache::cacheKey(
        path, modified, static_cast<std::uint64_t>(info.st_size), points, scale);
    if (auto hit = state->cache.find(key)) {
      deliver(ticket, completion, std::move(*hit));
      return;
    }
    // 40.5 points at scale 1.5 make 60.75, so 60 pixels are asked for; a product below 1 gives 1.
    const auto pixels = static_cast<std::int32_t>(std::max(1.0, std::trunc(points * scale)));
    const std::int64_t cost = MediaThumbnailCache::cost(points, scale);
    MediaThumbnailCache* cache = &state->cache;
    // The generator completes on the main queue; the cache is filled there only for a load still wanted.
    auto generation = state->generator.generate(
        path, pixels, sourceFor(kind),
        [ticket, completion, key, cost, cache](std::optional<ImageBitmapRef> image) {
          if (ticket->isCancelled()) return;
          if (image) cache->insert(key, *image, cost);
          if (completion) completion(image);
        });
    std::lock_guard guard(ticket->lock_);
    ticket->generation_ = std::move(generation);
    // A cancel that came between the check above and now found no generation to stop.
    if (ticket->isCancelled()) ticket->generation_->cancel();
  });
  return ticket;
}

}  // namespace kelmora
