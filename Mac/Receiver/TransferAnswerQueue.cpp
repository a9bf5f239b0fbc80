#include "Mac/Receiver/TransferAnswerQueue.hpp"

#include <algorithm>
#include <utility>

namespace kelmora {

std::shared_ptr<TransferAnswerQueue> TransferAnswerQueue::make(std::string label, std::size_t limit) {
  return std::shared_ptr<TransferAnswerQueue>(new TransferAnswerQueue(std::move(label), limit));
}

TransferAnswerQueue::TransferAnswerQueue(std::string label, std::size_t limit)
    : queue_(DispatchQueue::serial(std::move(label))), limit_(std::max<std::size_t>(limit, 1)) {}

void TransferAnswerQueue::add(Work work) {
  std::unique_lock lock(lock_);
  makeRoom(lock);
  entries_.push_back({Entry::State::queued, std::move(work), {}});
  lock.unlock();
  // One queue item per work added: an item finds its work taken by a waiting reader at most, never
  // a work without an item.
  queue_.async([self = shared_from_this()] {
    std::unique_lock lock(self->lock_);
    self->runFirstQueued(lock);
  });
}

void TransferAnswerQueue::addReady(Delivery delivery) {
  std::unique_lock lock(lock_);
  makeRoom(lock);
  if (entries_.empty()) {
    delivery();
    return;
  }
  entries_.push_back({Entry::State::done, {}, std::move(delivery)});
}

std::size_t TransferAnswerQueue::waiting() const {
  std::lock_guard lock(lock_);
  return entries_.size();
}

void TransferAnswerQueue::makeRoom(std::unique_lock<std::mutex>& lock) {
  while (entries_.size() >= limit_) {
    // What is running finishes on its own thread; only queued work could wait for this thread's pool.
    if (!runFirstQueued(lock)) changed_.wait(lock);
  }
}

bool TransferAnswerQueue::runFirstQueued(std::unique_lock<std::mutex>& lock) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [](const Entry& entry) { return entry.state == Entry::State::queued; });
  if (found == entries_.end()) return false;
  Entry& entry = *found;
  entry.state = Entry::State::running;
  Work work = std::move(entry.work);
  lock.unlock();
  Delivery delivery = work();
  work = nullptr;  // what the work held (a synced file's descriptors) goes before the lock is taken
  lock.lock();
  entry.delivery = std::move(delivery);
  entry.state = Entry::State::done;
  deliverFinished();
  changed_.notify_all();
  return true;
}

void TransferAnswerQueue::deliverFinished() {
  while (!entries_.empty() && entries_.front().state == Entry::State::done) {
    Delivery delivery = std::move(entries_.front().delivery);
    entries_.pop_front();
    if (delivery) delivery();
  }
}

}  // namespace kelmora
