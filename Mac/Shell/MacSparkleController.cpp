/*
 * Starts a shared updater at most once and turns the result of an update check into a sentence
 * from the text catalog.
 */
#include "Mac/Shell/MacSparkleController.hpp"

#include "Mac/Foundation/L.hpp"
#include "Platform/Updater/Updater.hpp"

namespace kelmora {

void MacSparkleController::startOnce() {
  if (didStart_) {
    return;
  }
  // Set before the start, so a call made from within it returns at once; it is also set when there
  // is no updater.
  didStart_ = true;
  if (updater_) {
    updater_->start();
  }
}

std::string MacSparkleController::resultMessage(const UpdateCheckResult& result) {
  switch (result.outcome) {
    case UpdateCheckResult::Outcome::updateAvailable:
      return L::format("mac.update.available", {CatalogArgument(result.latestVersion)});
    case UpdateCheckResult::Outcome::upToDate:
      return L::text("mac.update.upToDate");
    case UpdateCheckResult::Outcome::failed:
      break;
  }
  // Reached when the outcome is a failure; one without a stated cause gets the general sentence at
  // the end.
  switch (result.failure) {
    case UpdateCheckResult::Failure::feedMissing:
      return L::text("mac.update.failed.feed_missing");
    case UpdateCheckResult::Failure::feedInsecure:
      return L::text("mac.update.failed.feed_insecure");
    case UpdateCheckResult::Failure::fetch:
      return L::text("mac.update.failed.fetch");
    case UpdateCheckResult::Failure::feedInvalid:
      return L::text("mac.update.failed.feed_invalid");
    case UpdateCheckResult::Failure::none:
      break;
  }
  return L::text("mac.update.failed.unknown");
}

}  // namespace kelmora
