/*
 * Runs thumbnail decodes from an ordered queue with a fixed number of slots. enqueue stores a
 * request and its place in the order; pump moves entries from the front into the in-flight set and
 * sends them to the queue. Each result returns through the main queue, where finishTask frees the
 * slot and pumps again, so the chain runs until the order is empty. The counters at the top are
 * shared by the whole process and measure the decodes themselves, not the slots.
 */
#include "Mac/Filmstrip/FilmstripThumbScheduler.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include "Shared/Filmstrip/FilmstripThumbWindow.hpp"

namespace kelmora {

namespace {

std::atomic<int> running{0};
std::atomic<int> peak{0};

// Counts one decode in the air for as long as it lives.
struct RunningDecode {
  RunningDecode() {
    const int now = running.fetch_add(1) + 1;
    int seen = peak.load();
    // A failed exchange reloads seen, so the loop ends once this count is stored or another thread
    // has recorded one at least as high. With now 2 and seen 1 it stores 2; if 3 got there first,
    // it stops.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
  ~RunningDecode() { running.fetch_sub(1); }
  RunningDecode(const RunningDecode&) = delete;
  RunningDecode& operator=(const RunningDecode&) = delete;
};

}  // namespace

int FilmstripThumbScheduler::decodesRunning() {
  return running.load();
}
int FilmstripThumbScheduler::decodePeak() {
  return peak.load();
}
void FilmstripThumbScheduler::resetDecodePeak() {
  // Starts from the decodes still running, not from zero: with one in progress the new peak is 1.
  peak.store(running.load());
}

// Shared ownership is required: pump takes weak_from_this, which is empty for an object no
// shared_ptr owns, and then finishTask would not run and the slots would stay taken.
std::shared_ptr<FilmstripThumbScheduler> FilmstripThumbScheduler::make(
    Decode decode, OnImage onImage, DispatchQueue queue,
    std::function<void(const std::string&)> onDecodeStart) {
  return std::make_shared<FilmstripThumbScheduler>(std::move(decode), std::move(onImage), std::move(queue),
                                                   std::move(onDecodeStart));
}

FilmstripThumbScheduler::FilmstripThumbScheduler(Decode decode, OnImage onImage, DispatchQueue queue,
                                                 std::function<void(const std::string&)> onDecodeStart)
    : decode_(std::move(decode)),
      onImage_(std::move(onImage)),
      onDecodeStart_(std::move(onDecodeStart)),
      queue_(std::move(queue)) {}

bool FilmstripThumbScheduler::enqueue(const std::string& photoID, Request request, bool urgent) {
  {
    std::lock_guard guard(lock_);
    if (inflight_.contains(photoID)) return false;
    requests_.insert_or_assign(photoID, std::move(request));
    // Removing the old place first keeps an ID in the order at most once. With a, b, c queued, an
    // urgent c gives c, a, b.
    std::erase(order_, photoID);
    if (urgent)
      order_.insert(order_.begin(), photoID);
    else
      order_.push_back(photoID);
  }
  // Outside the block above, because pump takes the same non-recursive lock.
  pump();
  return true;
}

void FilmstripThumbScheduler::pump() {
  struct Start {
    std::string photoID;
    Request request;
  };
  // Collected under the lock but started after it, so onDecodeStart_ may call back into the
  // scheduler without a deadlock. The slots are already counted by then, so a nested pump cannot
  // exceed the width.
  std::vector<Start> starts;
  {
    std::lock_guard guard(lock_);
    while (active_ < width && !order_.empty()) {
      std::string id = std::move(order_.front());
      order_.erase(order_.begin());
      auto it = requests_.find(id);
      if (it == requests_.end()) continue;
      Request request = std::move(it->second);
      requests_.erase(it);
      inflight_.insert(id);
      ++active_;
      starts.push_back({std::move(id), std::move(request)});
    }
  }
  std::weak_ptr<FilmstripThumbScheduler> weak = weak_from_this();
  for (auto& start : starts) {
    if (onDecodeStart_) onDecodeStart_(start.photoID);
    // The callbacks are captured as copies, since the scheduler may be gone when the work runs.
    queue_.async([weak, decode = decode_, onImage = onImage_, id = start.photoID,
                  request = std::move(start.request)]() mutable {
      std::optional<ShootingDisplayImage> image;
      if (decode) {
        // Lives only for the decode, so the count drops before the result waits for the main
        // queue.
        const RunningDecode counted;
        image = decode(id, request.original, request.persistent, request.bypass, request.generation);
      }
      DispatchQueue::main().async([weak, onImage = std::move(onImage), id = std::move(id),
                                   image = std::move(image), generation = request.generation] {
        // An empty image is delivered too, and the slot is freed either way, so a failed decode
        // does not hold up the queue.
        if (onImage) onImage(id, image, generation);
        if (auto scheduler = weak.lock()) scheduler->finishTask(id);
      });
    });
  }
}

void FilmstripThumbScheduler::finishTask(const std::string& photoID) {
  {
    std::lock_guard guard(lock_);
    inflight_.erase(photoID);
    active_ = std::max(active_ - 1, 0);
  }
  pump();
}

void FilmstripThumbScheduler::promote(const std::string& photoID) {
  std::lock_guard guard(lock_);
  const auto it = std::find(order_.begin(), order_.end(), photoID);
  if (it == order_.end() || it == order_.begin()) return;
  // Brings the photo forward and keeps the others in order: promoting c in a, b, c gives c, a, b.
  std::rotate(order_.begin(), it, std::next(it));
}

std::vector<std::string> FilmstripThumbScheduler::retainOnly(const std::set<std::string>& keep) {
  std::lock_guard guard(lock_);
  std::vector<std::string> removed;
  // Gathered before order_ is replaced below; afterwards the dropped IDs could no longer be told.
  for (const auto& id : order_)
    if (!keep.contains(id)) removed.push_back(id);
  order_ = FilmstripThumbWindow::keptQueuedIDs(order_, keep);
  return removed;
}

void FilmstripThumbScheduler::prioritize(const std::vector<std::string>& onScreenOrdered) {
  std::lock_guard guard(lock_);
  order_ = FilmstripThumbWindow::prioritized(order_, onScreenOrdered);
}

void FilmstripThumbScheduler::reset() {
  std::lock_guard guard(lock_);
  order_.clear();
  requests_.clear();
  inflight_.clear();
}

bool FilmstripThumbScheduler::isQueued(const std::string& photoID) const {
  std::lock_guard guard(lock_);
  return std::find(order_.begin(), order_.end(), photoID) != order_.end();
}

bool FilmstripThumbScheduler::isInFlight(const std::string& photoID) const {
  std::lock_guard guard(lock_);
  return inflight_.contains(photoID);
}

std::vector<std::string> FilmstripThumbScheduler::queued() const {
  std::lock_guard guard(lock_);
  return order_;
}

std::set<std::string> FilmstripThumbScheduler::inFlight() const {
  std::lock_guard guard(lock_);
  return inflight_;
}

int FilmstripThumbScheduler::active() const {
  std::lock_guard guard(lock_);
  return active_;
}

}  // namespace kelmora
