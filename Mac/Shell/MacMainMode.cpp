#include "Mac/Shell/MacMainMode.hpp"

namespace kelmora::MacMainModes {

std::string_view rawValue(MacMainMode mode) {
  switch (mode) {
    case MacMainMode::receive:
      return "receive";
    case MacMainMode::send:
      return "send";
    case MacMainMode::shooting:
      return "shooting";
    case MacMainMode::imageConvert:
      return "imageConvert";
  }
  return "receive";
}

std::optional<MacMainMode> parse(std::string_view text) {
  for (MacMainMode mode : all) {
    if (rawValue(mode) == text) {
      return mode;
    }
  }
  return std::nullopt;
}

}  // namespace kelmora::MacMainModes
