#pragma once

#include <cstdint>
#include <string_view>

namespace kelmora {

// Whether a white-balance thumbnail run may show its progress bar: shooting-wide changes ("applyAll",
// "shootingEdit") may, a change of one photo ("photoEdit") never does, whatever the count. Pure.
namespace ShootingWhiteBalanceProgressUI {

bool shouldRevealProgressBar(std::string_view reason, std::int64_t affectedCount);

}  // namespace ShootingWhiteBalanceProgressUI

}  // namespace kelmora
