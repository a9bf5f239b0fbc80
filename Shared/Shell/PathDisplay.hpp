#pragma once

#include <string>
#include <string_view>

// Folder paths shortened for one-line labels. Pure; any thread.
namespace kelmora::PathDisplay {

// The path unchanged when it has fewer than four non-empty components; otherwise "…/" followed by the
// last three components ("/home/anna/Pictures/Shoot" gives "…/anna/Pictures/Shoot"). Empty components
// (leading, trailing or doubled slashes) do not count and do not appear in the shortened form.
std::string shortened(std::string_view path);

}  // namespace kelmora::PathDisplay
