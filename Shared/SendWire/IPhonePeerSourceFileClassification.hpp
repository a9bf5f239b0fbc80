#pragma once

#include <optional>
#include <string_view>

#include "Shared/SendWire/PreparedTransfer.hpp"
#include "Shared/SendWire/UniformType.hpp"

// Whether a source file goes to the phone's photo library as an image or a movie, or as a plain file.
// Pure; any thread.
namespace kelmora::IPhonePeerSourceFileClassification {

// With a content type the name is not consulted; without one the name's extension decides.
PreparedMediaItemKind itemKind(const std::optional<UniformType>& contentType, std::string_view filename);
// Lower-cased extension against the photo and movie lists; every other extension (empty too) is a file.
PreparedMediaItemKind itemKind(std::string_view filenameExtension);
// SVG and PDF never, though both can count as images.
bool isSupportedPhotoLibraryImage(const UniformType& type);
bool isSupportedPhotoLibraryMovie(const UniformType& type);
PreparedMediaComponentKind componentKind(PreparedMediaItemKind kind);

}  // namespace kelmora::IPhonePeerSourceFileClassification
