#pragma once

#include <string_view>

#include "Shared/Depth/KelmoraDepthInteractionStatus.hpp"

namespace kelmora {

// The catalog key of the status pill's title: empty while idle, the slow text while a slow interaction
// is in flight, else what the user's action is doing (applying, applied) or the failure. Pure.
namespace KelmoraDepthStatusText {

std::string_view titleKey(const KelmoraDepthInteractionStatus& status);
// The symbol beside the title: none while idle, "hourglass" in flight, "checkmark",
// "exclamationmark.triangle".
std::string_view iconName(const KelmoraDepthInteractionStatus& status);

}  // namespace KelmoraDepthStatusText

}  // namespace kelmora
