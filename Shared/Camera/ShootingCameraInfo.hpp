#pragma once

#include <optional>
#include <string>

namespace kelmora {

// Camera facts read from an image file. Each value is trimmed of white space and line breaks, and an
// empty result is stored as absent (`trimmed`); the fields themselves are plain.
struct ShootingCameraInfo {
  std::optional<std::string> make;
  std::optional<std::string> model;
  std::optional<std::string> software;
  std::optional<std::string> lensModel;

  static ShootingCameraInfo trimmed(std::optional<std::string> make, std::optional<std::string> model,
                                    std::optional<std::string> software,
                                    std::optional<std::string> lensModel);
  bool isEmpty() const { return !make && !model && !software && !lensModel; }
  bool operator==(const ShootingCameraInfo&) const = default;
};

}  // namespace kelmora
