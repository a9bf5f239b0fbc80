/*
 * Turns photo acknowledgements into one running success notice and estimates whether its text
 * needs more than one line. `note` counts each photo identity once and replaces the notice, while
 * `dismiss` removes it only for the token it was issued with.
 */
#include "Shared/LiveSend/CameraTransferSuccessBoard.hpp"

#include <algorithm>
#include <cmath>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

std::optional<CameraTransferSuccessNotice> CameraTransferSuccessBoard::note(
    std::string_view sourceIdentity, LiveShootingPhotoAck result,
    const std::optional<std::string>& shootingName, const std::optional<std::string>& groupName) {
  // A refused result returns before the identity is stored, so a later success for the same photo
  // still counts.
  if (result != LiveShootingPhotoAck::received && result != LiveShootingPhotoAck::duplicate) return notice;
  std::string identity = trimmingWhitespaceAndNewlines(sourceIdentity);
  if (identity.empty()) return notice;
  if (!confirmedIdentities.insert(std::move(identity)).second) return notice;

  std::string shooting = shootingName ? trimmingWhitespaceAndNewlines(*shootingName) : std::string();
  std::optional<std::string> group;
  if (groupName) {
    if (std::string trimmed = trimmingWhitespaceAndNewlines(*groupName); !trimmed.empty())
      group = std::move(trimmed);
  }
  ++token;
  // The count goes on only while a notice for the same shooting and group is up: 2 becomes 3, but
  // after a dismissal or a change of group it restarts at 1.
  const bool continues = notice && notice->shootingName == shooting && notice->groupName == group;
  const std::int64_t count = continues ? notice->titleCount + 1 : 1;
  notice = CameraTransferSuccessNotice{count, std::move(shooting), std::move(group), token, visibleSeconds};
  return notice;
}

void CameraTransferSuccessBoard::dismiss(std::int64_t noticeToken) {
  // A late dismissal of an earlier notice carries an old token and leaves the newer one up.
  if (notice && notice->token == noticeToken) notice.reset();
}

double CameraTransferSuccessLayout::contentWidth(double screenWidth, double safeLeading,
                                                 double safeTrailing) {
  return std::max(0.0, screenWidth - safeLeading - safeTrailing - 32.0);
}

bool CameraTransferSuccessLayout::usesMultipleLines(std::string_view text, double contentWidth,
                                                    double fontSize) {
  if (text.find('\n') != std::string_view::npos) return true;
  const double estimated = fontSize * 0.52;
  const double charWidth = estimated <= 1.0 ? 1.0 : estimated;
  const double width = contentWidth <= 1.0 ? 1.0 : contentWidth;
  // Width 300 at font size 10 gives 300 / 5.2, so 57 characters fit and the 58th needs another
  // line.
  const double capacity = std::max(1.0, std::floor(width / charWidth));
  return static_cast<double>(graphemeClusterCount(text)) > capacity;
}

}  // namespace kelmora
