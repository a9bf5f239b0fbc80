#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace kelmora {

// The viewer's two demand flags: while the fit flag is set, speculative RAW work (background,
// prefetch fit, speculative native) is held back; while the native flag is set, background work is.
// Each flag has a lock of its own. A change releases that lock first and then calls every listener
// (the render schedulers' `nudge`), so a flag lock is never held while a scheduler's lock is taken.
// Thread-safe; the shared instance lives for the process.
class ShootingViewerInteractiveDemand {
 public:
  using Listener = std::function<void()>;

  static ShootingViewerInteractiveDemand& shared();

  bool isFitActive() const;
  bool isNativeActive() const;
  // Nothing happens when the value is unchanged.
  void setFitActive(bool active);
  void setNativeActive(bool active);

  // A listener called on the setter's thread after every change; the token removes it.
  std::uint64_t addListener(Listener listener);
  void removeListener(std::uint64_t token);

 private:
  void notify();

  mutable std::mutex fitLock_;
  bool fit_ = false;
  mutable std::mutex nativeLock_;
  bool native_ = false;
  std::mutex listenersLock_;
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t nextToken_ = 1;
};

}  // namespace kelmora
