#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "Mac/Shell/LibraryDocumentOpening.hpp"

namespace kelmora {

// The application's document opener: the library opener of Mac/Library judging each package against
// the shooting store's current library, its verdict answered as is (a rejected package is not reported
// as opened). Main queue; blocking manifest reads.
class LibraryDocumentOpener final : public LibraryDocumentOpening {
 public:
  // `storeRoot` is read at each open (the active library may have changed since); `reveal` brings the
  // main window forward once per open. `defaultRoot` resolves the default library (a fresh resolution
  // when empty).
  LibraryDocumentOpener(std::function<std::filesystem::path()> storeRoot, std::function<void()> reveal,
                        std::function<std::filesystem::path()> defaultRoot = {});

  // The opener of the running application, over `LiveShootingStore::shared()`.
  static LibraryDocumentOpener forSharedStore(std::function<void()> reveal);

  bool open(const std::vector<std::filesystem::path>& urls) override;

 private:
  std::function<std::filesystem::path()> storeRoot_;
  std::function<void()> reveal_;
  std::function<std::filesystem::path()> defaultRoot_;
};

}  // namespace kelmora
