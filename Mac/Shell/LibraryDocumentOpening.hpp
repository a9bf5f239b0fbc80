#pragma once

#include <filesystem>
#include <vector>

namespace kelmora {

// Judges library packages opened from the file manager or handed to a second start. Each package is
// considered in order; the active library is never switched; the main window is brought forward at the
// end. Main queue only.
class LibraryDocumentOpening {
 public:
  virtual ~LibraryDocumentOpening() = default;
  // True when every package was accepted (the active library or an alternate one, ignored); false when
  // one was rejected. The opener logs its own diagnostics.
  virtual bool open(const std::vector<std::filesystem::path>& urls) = 0;
};

}  // namespace kelmora
