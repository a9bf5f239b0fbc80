#pragma once

#include <nlohmann/json.hpp>

#include "Platform/Defaults/DefaultsKey.hpp"

namespace kelmora::WorkspaceDefaults {

// Move on to the next photo after a pick or reject.
inline const DefaultsKey<bool> advanceAfterRating{"shooting.review.advanceAfterRating", false};
// Grouping mode per shooting: upper-case shooting UUID text -> "auto", "none" or an attribute UUID text.
inline const DefaultsKey<nlohmann::json> groupingModes{"shooting.filmstrip.grouping.v1",
                                                       nlohmann::json::object()};

}  // namespace kelmora::WorkspaceDefaults
