#include "Mac/Library/LibraryTexts.hpp"

#include "Mac/Shell/L.hpp"

namespace kelmora {

std::string libraryText(std::string_view key) {
  return L::text(key);
}

}  // namespace kelmora
