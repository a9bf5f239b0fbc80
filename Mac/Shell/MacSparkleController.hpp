#pragma once

#include <memory>
#include <string>

namespace kelmora {

class Updater;
struct UpdateCheckResult;

// The holder of the software updater: created with an updater that is not started; the application
// delegate starts it at most once per process. Main queue only.
class MacSparkleController {
 public:
  explicit MacSparkleController(std::shared_ptr<Updater> updater) : updater_(std::move(updater)) {}

  const std::shared_ptr<Updater>& updater() const { return updater_; }
  bool didStart() const { return didStart_; }
  // Starts the updater unless that happened already.
  void startOnce();

  // The sentence the interface shows for a check's result; a failure is said in words, never by its
  // case name.
  static std::string resultMessage(const UpdateCheckResult& result);

 private:
  std::shared_ptr<Updater> updater_;
  bool didStart_ = false;
};

}  // namespace kelmora
