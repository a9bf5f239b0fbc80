#pragma once

#include <memory>

namespace kelmora {

class Updater;

// The holder of the software updater: created with an updater that is not started; the application
// delegate starts it at most once per process. Main queue only.
class MacSparkleController {
 public:
  explicit MacSparkleController(std::shared_ptr<Updater> updater) : updater_(std::move(updater)) {}

  const std::shared_ptr<Updater>& updater() const { return updater_; }
  bool didStart() const { return didStart_; }
  // Starts the updater unless that happened already.
  void startOnce();

 private:
  std::shared_ptr<Updater> updater_;
  bool didStart_ = false;
};

}  // namespace kelmora
