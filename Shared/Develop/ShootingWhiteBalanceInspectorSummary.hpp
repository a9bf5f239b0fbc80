#pragma once

#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"

#include <string>
#include <string_view>

namespace kelmora {

// The one-line summary of a photo's effective white balance, for the section header and the menu:
// "Shooting", "As Shot", "Manual · 6000 K · Tint +20", "Shooting · +12 · Tint -4".
struct ShootingWhiteBalanceInspectorSummary {
  enum class Kind {
    shootingManual,         // a RAW photo follows the shooting's manual balance
    manual,                 // a RAW photo has a manual balance of its own
    renderedShootingShift,  // a rendered photo follows the shooting's colour shift
    renderedShift,          // a rendered photo has a shift of its own
    shooting,               // a RAW photo follows the shooting, which uses the camera's balance
    asShot,                 // a RAW photo uses the camera's balance
    renderedShooting,       // a rendered photo follows the shooting, which has no shift
    renderedNeutral,        // a rendered photo has no shift
  };

  Kind kind = Kind::asShot;
  // Kelvin for the manual kinds, the temperature shift for the shift kinds, else 0.
  int temperature = 0;
  int tint = 0;

  // `inheritsShooting`: the photo has no balance of its own, so `effective` is the shooting's.
  static ShootingWhiteBalanceInspectorSummary raw(bool inheritsShooting,
                                                  const ShootingWhiteBalance& effective);
  // The zero test comes before rounding: a shift of 0.2 is a shift case that reads "+0".
  static ShootingWhiteBalanceInspectorSummary rendered(bool inheritsShooting,
                                                       const ShootingRenderedWhiteBalance& effective);

  // The caller's catalog texts, in this order: "shooting.wb.summary.shooting", "shooting.wb.asShot",
  // "shooting.wb.manual", "shooting.wb.tint", "shooting.wb.rendered.reset".
  std::string text(std::string_view shootingText, std::string_view asShotText, std::string_view manualText,
                   std::string_view tintLabel, std::string_view neutralText) const;

  // A tint or shift as every white-balance text writes it: whole, halves away from zero, always signed
  // ("+3" for 2.5, "+0" for -0.4), so the header, the menu and the fields never read differently.
  // A non-finite value reads "+0".
  static std::string signedWhole(double value);

  bool operator==(const ShootingWhiteBalanceInspectorSummary&) const = default;
};

}  // namespace kelmora
