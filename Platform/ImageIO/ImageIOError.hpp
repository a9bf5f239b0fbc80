#pragma once

#include <string_view>

namespace kelmora {

// Why an image operation failed. Every fallible call of Platform/ImageIO returns one of these in a
// std::expected; none of them throws.
enum class ImageIOError {
  unreadable,    // the file or buffer could not be read, or its header is not a valid image of its type
  unsupported,   // a type this layer does not decode (RAW, PDF, unknown bytes) or an encoding it cannot make
  decodeFailed,  // the header was fine but the pixels could not be decoded
  encodeFailed,  // an encoder refused the image or its metadata
  tooLarge,      // the image exceeds the pixel limit of the call (checked from the header, before decoding)
  io,            // a file-system error while opening or reading
};

// A short English word for logs ("unreadable", "tooLarge", ...); never shown to users.
std::string_view imageIOErrorName(ImageIOError error);

}  // namespace kelmora
