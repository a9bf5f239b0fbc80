#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelmora::display_name_detail {

// `text` trimmed of white space and line breaks, cut to `maxClusters` grapheme clusters and trimmed
// again.
std::string trimmedAndCut(std::string_view text, std::size_t maxClusters);

}  // namespace kelmora::display_name_detail
