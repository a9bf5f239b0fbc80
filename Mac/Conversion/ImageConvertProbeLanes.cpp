/*
 * Splits each call into one task per file on a shared queue that the running lanes drain in order.
 * The tasks of a call share a batch, and the lane that stores its last answer calls done.
 */
#include "Mac/Conversion/ImageConvertProbeLanes.hpp"

#include <algorithm>
#include <utility>

#include "Mac/Conversion/ImageConvertEngine.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

std::shared_ptr<ImageConvertProbeLanes> ImageConvertProbeLanes::create(unsigned lanes, Probe probe) {
  return std::shared_ptr<ImageConvertProbeLanes>(new ImageConvertProbeLanes(lanes, std::move(probe)));
}

ImageConvertProbeLanes::ImageConvertProbeLanes(unsigned lanes, Probe probe)
    : lanes_(std::max(1u, lanes)),
      probe_(probe ? std::move(probe) : Probe([](const std::filesystem::path& url) {
        return ImageConvertEngine::probeSource(url);
      })) {}

void ImageConvertProbeLanes::probe(std::vector<std::filesystem::path> urls, Done done) {
  if (urls.empty()) {
    if (done) done({});
    return;
  }
  auto batch = std::make_shared<Batch>();
  batch->infos.resize(urls.size());
  batch->remaining = urls.size();
  batch->urls = std::move(urls);
  batch->done = std::move(done);
  unsigned start = 0;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < batch->urls.size(); ++i) queue_.push_back(Task{batch, i});
    // A lane keeps taking files until the queue is empty, so only missing lanes are started.
    while (running_ < lanes_ && start < queue_.size()) {
      ++running_;
      ++start;
    }
  }
  // With 4 lanes, 1 running and 2 files queued, this starts 2. Each block holds a shared pointer,
  // so the object outlives its lanes.
  for (unsigned i = 0; i < start; ++i) {
    DispatchQueue::global().async([self = shared_from_this()] { self->runLane(); });
  }
}

void ImageConvertProbeLanes::runLane() {
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        // Signing off under the lock that saw the queue empty means a later probe call counts this
        // lane as missing and starts another.
        --running_;
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    auto info = probe_(task.batch->urls[task.index]);
    Done finished;
    {
      std::lock_guard lock(mutex_);
      task.batch->infos[task.index] = std::move(info);
      if (--task.batch->remaining == 0) finished = std::move(task.batch->done);
    }
    // Runs outside the lock, so done may call probe again; with nothing remaining, no other lane
    // touches the batch.
    if (finished) finished(std::move(task.batch->infos));
  }
}

}  // namespace kelmora
