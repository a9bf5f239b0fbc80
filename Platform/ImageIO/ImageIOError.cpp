/*
 * Turns each error value into a fixed literal; the switch has no default, and a value outside the
 * enumerators, such as one made by a cast, ends as "unknown".
 */
#include "Platform/ImageIO/ImageIOError.hpp"

namespace kelmora {

std::string_view imageIOErrorName(ImageIOError error) {
  switch (error) {
    case ImageIOError::unreadable:
      return "unreadable";
    case ImageIOError::unsupported:
      return "unsupported";
    case ImageIOError::decodeFailed:
      return "decodeFailed";
    case ImageIOError::encodeFailed:
      return "encodeFailed";
    case ImageIOError::tooLarge:
      return "tooLarge";
    case ImageIOError::io:
      return "io";
  }
  return "unknown";
}

}  // namespace kelmora
