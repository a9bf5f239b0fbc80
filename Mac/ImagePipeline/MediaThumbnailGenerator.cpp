/*
 * Queues thumbnail requests in one shared deque and decodes them on serial worker queues.
 * `generate` appends a job and posts one `runNext` block, which takes whichever job is at the
 * front when it runs, not necessarily the one it was posted for. A request can be finished by its
 * decode, by `cancel` or by the destructor, and `claim` lets just the first of these post the
 * completion to the main queue. Posted blocks hold the shared state weakly, so one that starts
 * after the generator is gone does nothing.
 */
#include "Mac/ImagePipeline/MediaThumbnailGenerator.hpp"

#include <algorithm>
#include <string>

#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/ImageIO/RawImageReader.hpp"

namespace kelmora {

struct MediaThumbnailGenerator::Shared {
  Options options;
  std::mutex lock;
  std::deque<Job> jobs;  // guarded by lock
};

MediaThumbnailGenerator::MediaThumbnailGenerator() : MediaThumbnailGenerator(Options{}) {}

MediaThumbnailGenerator::MediaThumbnailGenerator(Options options) : shared_(std::make_shared<Shared>()) {
  shared_->options = std::move(options);
  // `generate` takes a remainder by the number of queues, so an option of 0 workers still makes
  // one.
  const std::size_t count = std::max<std::size_t>(1, shared_->options.workers);
  for (std::size_t i = 0; i < count; ++i) {
    workers_.push_back(
        DispatchQueue::serial("app.kelmora.imagepipeline.thumbnails." + std::to_string(i + 1)));
  }
}

MediaThumbnailGenerator::~MediaThumbnailGenerator() {
  // Jobs are moved out under the lock and completed after it is released. A job that a worker has
  // already taken is not among them and completes from `runNext`.
  std::deque<Job> pending;
  {
    std::lock_guard guard(shared_->lock);
    pending.swap(shared_->jobs);
  }
  for (auto& job : pending) complete(job.ticket, std::nullopt);
}

void MediaThumbnailGenerator::Ticket::cancel() {
  cancelled_ = true;
  if (!claim()) return;
  // Completed at once, on the main queue, even though a worker may still be decoding it.
  DispatchQueue::main().async([completion = std::move(completion_)] {
    if (completion) completion(std::nullopt);
  });
}

void MediaThumbnailGenerator::complete(const std::shared_ptr<Ticket>& ticket,
                                       std::optional<ImageBitmapRef> image) {
  if (!ticket->claim()) return;
  DispatchQueue::main().async([completion = std::move(ticket->completion_), image = std::move(image)] {
    if (completion) completion(image);
  });
}

std::shared_ptr<MediaThumbnailGenerator::Ticket> MediaThumbnailGenerator::generate(std::filesystem::path path,
                                                                                   std::int32_t pixelSize,
                                                                                   Source source,
                                                                                   Completion completion) {
  auto ticket = std::make_shared<Ticket>();
  ticket->completion_ = std::move(completion);
  {
    std::lock_guard guard(shared_->lock);
    // Queued before the block is posted, so there is a waiting job for each block unless the
    // destructor has emptied the deque.
    shared_->jobs.push_back({std::move(path), std::max(1, pixelSize), source, ticket});
  }
  // Each submission lets one worker take the oldest waiting job, so two run at a time at most.
  workers_[nextWorker_++ % workers_.size()].async([weak = std::weak_ptr<Shared>(shared_)] {
    if (auto shared = weak.lock()) runNext(shared);
  });
  return ticket;
}

void MediaThumbnailGenerator::runNext(const std::shared_ptr<Shared>& shared) {
  std::optional<Job> job;
  {
    std::lock_guard guard(shared->lock);
    if (shared->jobs.empty()) return;
    job = std::move(shared->jobs.front());
    shared->jobs.pop_front();
  }
  if (job->ticket->isCancelled()) return;  // completed by its cancel already
  std::optional<ImageBitmapRef> image;
  if (job->source != Source::video) {
    ImageDecodeOptions decode;
    decode.maxPixelSize = job->pixelSize;
    decode.maxSourcePixels = shared->options.maxSourcePixels;
    decode.allowEmbeddedThumbnail = true;
    auto decoded = ImageReader::decode(job->path, decode);
    // Only `unsupported` leads to the RAW attempt. After another error the image stays empty, and
    // an `any` job still goes on to the poster frame.
    if (decoded) {
      image = decoded->bitmap;
    } else if (decoded.error() == ImageIOError::unsupported) {
      // A RAW file is none of our decoders' formats: it shows the preview its camera embedded.
      if (auto preview = RawImageReader::embeddedPreview(job->path, job->pixelSize, decode.maxSourcePixels))
        image = *preview;
    }
  }
  // A `video` job comes straight here, an `any` job only uses this when the still decoders gave
  // nothing.
  if (!image && job->source != Source::still && shared->options.posterFrame) {
    image = shared->options.posterFrame(job->path, job->pixelSize);
  }
  complete(job->ticket, std::move(image));
}

}  // namespace kelmora
