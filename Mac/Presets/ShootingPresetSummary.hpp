#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"

namespace kelmora {

// The texts the presets manager shows of a preset, in the user's current locale. Pure apart from the
// catalogue lookup; any thread.
namespace ShootingPresetSummary {

// "2 attributes".
std::string attributeCount(std::int64_t count);
// The value names in their order (by sortOrder, stable), blank names left out, joined by " · "; the
// "no values" text when none is left.
std::string attributeValueSummary(const LiveShootingAttribute& attribute);
// As shot (also for none), or the normalized manual temperature and tint, each rounded half away
// from zero.
std::string whiteBalanceSummary(const std::optional<ShootingWhiteBalance>& balance);

}  // namespace ShootingPresetSummary

}  // namespace kelmora
