#pragma once

#include <cstdint>
#include <vector>

namespace kelmora::testing {

// The JPEG with an EXIF block holding only `orientation` inserted after its SOI marker.
std::vector<std::uint8_t> jpegWithOrientation(const std::vector<std::uint8_t>& jpeg,
                                              std::uint8_t orientation);

}  // namespace kelmora::testing
