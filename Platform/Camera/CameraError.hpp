#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmora {

// A failure of the camera layer, with the numeric codes the camera transfer service classifies (the
// codes of the platform's image-capture framework, which our layer produces from libgphoto2's). Errors
// of the local file system during a download carry `posixDomain` and the errno.
struct CameraError {
  static constexpr std::string_view cameraDomain = "CameraErrorDomain";
  static constexpr std::string_view posixDomain = "POSIXErrorDomain";

  // Codes of `cameraDomain`.
  enum Code : std::int64_t {
    generalFailure = -9900,      // a device command failed (transient)
    openFailed = -9904,          // opening the session failed (transient)
    alreadyOpen = -9914,         // a session is already open: counts as open
    unsupportedFile = -9917,     // the file is not there or cannot be read from the device
    timedOut = -9923,            // communication timed out (transient)
    sessionNotOpen = -9927,      // the session went away (transient)
    accessRestricted = -9943,    // the device withholds access until the user unlocks or trusts it
    deviceBusy = -9954,          // the device is busy, e.g. enumerating its contents (transient)
    deviceGone = -9958,          // the device was unplugged (transient for a download)
    heldByOtherProgram = -9960,  // another program (a desktop's gphoto2 volume monitor) holds the USB claim
    openInProgress = -21347,     // the device reports its session as already open: counts as open
  };

  std::string domain{cameraDomain};
  std::int64_t code = generalFailure;
  std::string description;

  static CameraError camera(Code code, std::string description) {
    return CameraError{std::string(cameraDomain), code, std::move(description)};
  }
  static CameraError posix(int error, std::string description) {
    return CameraError{std::string(posixDomain), error, std::move(description)};
  }
  bool operator==(const CameraError&) const = default;
};

}  // namespace kelmora
