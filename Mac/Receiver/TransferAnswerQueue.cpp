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
  MutexLock lock(lock_);
  makeRoom(limit_);
  entries_.push_back({Entry::State::queued, std::move(work), {}});
  lock.unlock();
  // One queue item per work added: an item finds its work taken by a waiting reader at most, never
  // a work without an item.
  queue_.async([self = shared_from_this()] {
    MutexLock lock(self->lock_);
    self->runFirstQueued();
  });
}

void TransferAnswerQueue::addReady(Delivery delivery) {
  MutexLock lock(lock_);
  makeRoom(limit_);
  if (entries_.empty()) {
    delivery();
    return;
  }
  entries_.push_back({Entry::State::done, {}, std::move(delivery)});
}

std::function<void()> TransferAnswerQueue::addHeld(Work work, std::size_t limit) {
  MutexLock lock(lock_);
  makeRoom(std::max<std::size_t>(limit, 1));
  const std::uint64_t number = ++lastNumber_;
  entries_.push_back({Entry::State::held, std::move(work), {}, number});
  return [weak = weak_from_this(), number] {
    if (auto self = weak.lock()) self->release(number);
  };
}

void TransferAnswerQueue::release(std::uint64_t number) {
  {
    MutexLock lock(lock_);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
      return entry.number == number && entry.state == Entry::State::held;
    });
    if (found == entries_.end()) return;
    found->state = Entry::State::queued;
  }
  queue_.async([self = shared_from_this()] {
    MutexLock lock(self->lock_);
    self->runFirstQueued();
  });
}

std::size_t TransferAnswerQueue::waiting() const {
  MutexLock lock(lock_);
  return entries_.size();
}

void TransferAnswerQueue::makeRoom(std::size_t limit) {
  while (entries_.size() >= limit) {
    // What is running finishes on its own thread; only queued work could wait for this thread's pool.
    // Held work is run here too: what it waits for may need this very thread of the pool.
    if (!runFirstQueued(true)) changed_.wait(lock_);
  }
}

bool TransferAnswerQueue::runFirstQueued(bool orHeld) {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return entry.state == Entry::State::queued || (orHeld && entry.state == Entry::State::held);
  });
  if (found == entries_.end()) return false;
  Entry& entry = *found;
  entry.state = Entry::State::running;
  Work work = std::move(entry.work);
  lock_.unlock();
  Delivery delivery = work();
  work = nullptr;  // what the work held (a synced file's descriptors) goes before the lock is taken
  lock_.lock();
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
