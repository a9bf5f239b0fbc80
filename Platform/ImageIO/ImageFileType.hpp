#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelmora {

// The kind of an image file, recognised from its first bytes (never from its name alone).
enum class ImageFileType { jpeg, png, webp, heif, tiff, gif, bmp, raw, other };

// Recognises the type from the leading bytes of a file (64 bytes are plenty). TIFF-structured RAW
// files cannot be told from TIFF by their bytes; pass the file name so that a RAW extension
// ("dng", "cr2", "nef", ...) gives `raw`. Never fails: unknown bytes give `other`.
ImageFileType sniffImageFileType(std::span<const std::uint8_t> head, std::string_view fileName = {});

// True for the types the reader decodes: jpeg, png, webp, heif, tiff, gif, bmp.
bool isDecodableImageFileType(ImageFileType type);

// The preferred lower-case file extension of a type ("jpeg", "png", "webp", "heic", "tiff", "gif",
// "bmp"); empty for raw and other.
std::string_view preferredExtension(ImageFileType type);

// A lower-case name of the type for logs and tests ("jpeg", "heif", "raw", ...).
std::string_view imageFileTypeName(ImageFileType type);

}  // namespace kelmora
