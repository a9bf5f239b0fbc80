#pragma once

#include <mutex>
#include <optional>

namespace kelmora {

// What the filmstrip's scroll area last reported of itself: its offset along the strip, the stride of
// one item along it and its axis. The view writes it on every scroll; the workspace model reads it when
// it derives the visible window from the scroll offset. One per filmstrip view. Any thread: every field is
// read and written under the object's own lock, which no other lock is ever taken under.
class FilmstripScrollHardware {
 public:
  struct Probe {
    double offset = 0;
    double itemStride = 0;  // content length per photo before the offset: offset / stride is the first shown
    bool axisHorizontal = false;
  };

  void note(const Probe& probe) {
    std::lock_guard guard(lock_);
    probe_ = probe;
  }
  void clear() {
    std::lock_guard guard(lock_);
    probe_.reset();
  }
  std::optional<Probe> read() const {
    std::lock_guard guard(lock_);
    return probe_;
  }

 private:
  mutable std::mutex lock_;
  std::optional<Probe> probe_;  // guarded by lock_
};

}  // namespace kelmora
