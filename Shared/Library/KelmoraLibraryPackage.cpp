/*
 * Works on library package paths as text, without asking the file system. The extension test and
 * the extension removal both pass their input through standardized first, so a trailing slash
 * doesn't change their answer.
 */
#include "Shared/Library/KelmoraLibraryPackage.hpp"

#include <algorithm>
#include <string>

namespace kelmora {

bool KelmoraLibraryPackage::hasPackageExtension(const std::filesystem::path& path) {
  const std::filesystem::path name = standardized(path).filename();
  std::string ext = name.extension().string();
  // Covers no extension and a lone dot ("Trip."). A name that is only ".kelmoralibrary" also stops
  // here, as a leading dot starts no extension.
  if (ext.size() < 2) return false;
  ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return ext == extension;
}

std::filesystem::path KelmoraLibraryPackage::removingExtension(const std::filesystem::path& path) {
  std::filesystem::path result = standardized(path);
  // Drops the last extension, whatever it is: "a.b.kelmoralibrary" becomes "a.b".
  result.replace_extension();
  return result;
}

std::filesystem::path KelmoraLibraryPackage::defaultPackage(const std::filesystem::path& folder) {
  return folder / (std::string(defaultName) + "." + std::string(extension));
}

std::filesystem::path KelmoraLibraryPackage::standardized(const std::filesystem::path& path) {
  std::filesystem::path result = path.lexically_normal();
  // lexically_normal keeps a trailing slash ("a/b/.." gives "a/"), so it is cut here; the size
  // test keeps the root "/" whole.
  std::string text = result.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return std::filesystem::path(text);
}

}  // namespace kelmora
