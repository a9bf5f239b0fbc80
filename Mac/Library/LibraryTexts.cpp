/*
 * Passes the key on unchanged to the application's text lookup.
 */
#include "Mac/Library/LibraryTexts.hpp"

#include "Mac/Foundation/L.hpp"

namespace kelmora {

std::string libraryText(std::string_view key) {
  return L::text(key);
}

}  // namespace kelmora
