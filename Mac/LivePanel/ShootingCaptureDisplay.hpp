#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/Date.hpp"

namespace kelmora {

// When a photo was captured, as the interface writes it. Any thread.
namespace ShootingCaptureDisplay {

// `date` in the numeric date style and the standard time style (with seconds), in `locale` (an ICU
// locale name, its calendar included) and `timeZone` (an IANA name; empty: the computer's zone as it is
// now, so a later change of the zone is followed).
std::string formatCaptureDateTime(Date date, std::string_view locale, std::string_view timeZone = {});

// The text of "shooting.inspector.file.capturedUnknown" without a date; otherwise the date formatted
// in the catalogue's locale and the computer's time zone.
std::string caption(const std::optional<Date>& captureDate);

}  // namespace ShootingCaptureDisplay

}  // namespace kelmora
