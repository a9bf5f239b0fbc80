#include "Mac/Library/LibraryTexts.hpp"

namespace kelmora {

std::string libraryText(std::string_view key) {
  if (key == "shooting.library.local") return "Local Library";
  if (key == "shooting.library.offline") return "Offline";
  return std::string(key);
}

}  // namespace kelmora
