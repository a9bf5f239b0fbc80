#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kelmora {

// The maker note an iPhone writes into a still's EXIF: "Apple iOS\0", two version bytes, the byte
// order ("MM" or "II") and then one TIFF-style IFD whose value offsets count from the note's first
// byte. Pure, bounds-checked: a truncated or foreign note gives none.
namespace AppleMakerNote {

// Tag 0x0011, the identifier a Live Photo's still shares with its video (exiftool calls it
// MediaGroupUUID). The text as stored, without its terminating NULs; none when absent or not text.
std::optional<std::string> mediaGroupIdentifier(std::span<const std::uint8_t> note);

}  // namespace AppleMakerNote

}  // namespace kelmora
