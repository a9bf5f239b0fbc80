#pragma once

#include <string>

namespace kelmora {

// What the USB path can do right now, for the interface and the capability sent to the phone.
struct ImageCaptureAvailability {
  enum class Kind { error, unavailable, deviceFound, accessRestricted, catalogLoading, ready };
  Kind kind = Kind::unavailable;
  std::string message;  // error only
  bool operator==(const ImageCaptureAvailability&) const = default;
};

}  // namespace kelmora
