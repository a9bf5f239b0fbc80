/*
 * Collects the non-empty components of a path as views into the caller's text and joins the last
 * three behind an ellipsis when there are four or more.
 */
#include "Shared/Shell/PathDisplay.hpp"

#include <vector>

namespace kelmora::PathDisplay {

std::string shortened(std::string_view path) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) pieces.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Short paths come back verbatim, so "/a//b/" keeps its doubled and trailing slashes.
  if (pieces.size() < 4) return std::string(path);
  std::string out = "\u2026/";
  for (std::size_t i = pieces.size() - 3; i < pieces.size(); ++i) {
    out.append(pieces[i]);
    if (i + 1 < pieces.size()) out.push_back('/');
  }
  return out;
}

}  // namespace kelmora::PathDisplay
