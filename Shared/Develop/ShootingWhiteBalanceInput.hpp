#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace kelmora {

namespace ShootingManualSeed {
// The (temperature, tint) a switch to manual starts from: the first complete pair of current, shooting
// and last values, else the file's pair when its temperature is above 0, else 5500 K and 0; clamped.
std::pair<double, double> values(std::optional<double> currentTemperature, std::optional<double> currentTint,
                                 std::optional<double> shootingTemperature,
                                 std::optional<double> shootingTint, std::optional<double> lastTemperature,
                                 std::optional<double> lastTint, std::optional<double> fileTemperature,
                                 std::optional<double> fileTint);
}  // namespace ShootingManualSeed

namespace ShootingWhiteBalanceInput {
// A typed temperature or tint: a finite number inside the range, or none for anything else. Accepts
// the unit (any case), degree signs, Unicode minus and en dash, grouping blanks and apostrophes, and
// either "." or "," as decimal or grouping separator ("5.500" and "5 500 K" read as 5500, "5,5" as 5.5).
std::optional<double> parse(std::string_view text, double lowerBound, double upperBound,
                            std::string_view unit);
// The parsed value when it differs from `current`, else none.
std::optional<double> shouldApply(std::optional<double> parsed, double current);
}  // namespace ShootingWhiteBalanceInput

}  // namespace kelmora
