#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Mac/CameraTransfer/ImageCaptureAvailability.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/PublishedBy.hpp"
#include "Shared/Attributes/LiveGroupBrowse.hpp"
#include "Shared/Attributes/LiveShootingAttributeBrowseFilter.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"

namespace kelmora {

class ImageCaptureBackgroundShootingService;

// The published values the workspace model writes itself, each declared here once: what the camera
// service and the receiver report (the session shown, the camera path, the counters), the group and
// attribute browsing, the destination label, whether the shell hides the workspace and the
// advance-after-rating choice. The model derives from it, so everyone reads them on the model by name
// (`model.session`); its topics read them through a const reference to this part, and only the model
// can write them (ImageCaptureBackgroundShootingService's named calls). Main queue.
struct ShootingWorkspaceModelValues {
  template <class T>
  using Value = PublishedBy<ImageCaptureBackgroundShootingService, T>;

  // `observed` is the model, told of every change.
  explicit ShootingWorkspaceModelValues(ObservableObject& observed) : observed_(observed) {}
  ShootingWorkspaceModelValues(const ShootingWorkspaceModelValues&) = delete;
  ShootingWorkspaceModelValues& operator=(const ShootingWorkspaceModelValues&) = delete;

 private:
  // Before the values, which are made over it.
  ObservableObject& observed_;

 public:
  // The session shown: the camera's or the receiver's, a completed one opened, or none.
  Value<std::optional<ShootingSessionWire>> session{observed_};
  // The USB camera path as the camera transfer service last reported it: what it can do, whether the
  // companion's relay is up, and how many files the camera's last complete catalog held.
  Value<ImageCaptureAvailability> availability{observed_};
  Value<bool> sourceRelayConnected{observed_, false};
  Value<std::int64_t> diagnosticFileCount{observed_, 0};
  // The session's counters as the camera transfer service counts them.
  Value<std::int64_t> receivedCount{observed_, 0};
  Value<std::int64_t> transferringCount{observed_, 0};
  Value<std::int64_t> errorCount{observed_, 0};
  Value<std::int64_t> sessionTotal{observed_, 0};
  Value<std::int64_t> sessionQueued{observed_, 0};
  Value<std::int64_t> sessionRemaining{observed_, 0};
  Value<std::int64_t> comparisonExcludedVideos{observed_, 0};
  // The group and attribute browsing of the shown shooting, and its attribute catalog.
  Value<LiveGroupBrowseFilter> liveGroupBrowse{observed_, LiveGroupBrowseFilter::all()};
  Value<bool> liveGroupBrowseEnabled{observed_, false};
  Value<LiveShootingAttributeBrowseFilter> attributeBrowse{observed_};
  Value<std::vector<LiveShootingAttribute>> liveAttributeCatalog{observed_};
  Value<std::string> destinationLabel{observed_};
  // The camera transfer's status line ("USB connected", ...), localized; empty when none shows.
  Value<std::string> cameraStatusTitle{observed_};
  Value<bool> workspaceSuppressed{observed_, false};
  // Written back to the user default "shooting.review.advanceAfterRating" by the model's setter.
  Value<bool> advanceAfterRating{observed_, false};
};

}  // namespace kelmora
