#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Shared/LiveShooting/LiveShootingPhotoTransfer.hpp"

namespace kelmora {

struct CameraTransferSuccessNotice {
  std::int64_t titleCount = 0;  // confirmed photos the notice stands for
  std::string shootingName;
  std::optional<std::string> groupName;
  std::int64_t token = 0;
  double visibleSeconds = 0;
  friend bool operator==(const CameraTransferSuccessNotice&, const CameraTransferSuccessNotice&) = default;
};

// The short notice the camera shows after the computer confirmed a photo. Each identity counts once in
// the board's life; confirmations for the same shooting and group add up while the notice is up. A
// value the camera screen owns; it schedules the dismissal `visibleSeconds` later.
struct CameraTransferSuccessBoard {
  static constexpr double visibleSeconds = 2.0;

  std::optional<CameraTransferSuccessNotice> notice;
  std::set<std::string> confirmedIdentities;
  std::int64_t token = 0;

  // Only received and duplicate count. Returns the notice now on the board.
  std::optional<CameraTransferSuccessNotice> note(std::string_view sourceIdentity,
                                                  LiveShootingPhotoAck result,
                                                  const std::optional<std::string>& shootingName,
                                                  const std::optional<std::string>& groupName);
  // Removes the notice only when it is the one `token` names, so a late dismissal spares a newer one.
  void dismiss(std::int64_t noticeToken);

  friend bool operator==(const CameraTransferSuccessBoard&, const CameraTransferSuccessBoard&) = default;
};

// Layout of the notice, in display points.
namespace CameraTransferSuccessLayout {

inline constexpr bool interceptsTouches = false;
double contentWidth(double screenWidth, double safeLeading, double safeTrailing);
// Estimates 0.52 × fontSize per character; a line feed always needs several lines.
bool usesMultipleLines(std::string_view text, double contentWidth, double fontSize);

}  // namespace CameraTransferSuccessLayout

}  // namespace kelmora
