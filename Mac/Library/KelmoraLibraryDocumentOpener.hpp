#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kelmora {

// What the application does with library packages opened from the file manager: tells in the log why
// each was not taken ("library open " + diagnostic on the files logger) and brings the main window
// forward once. Never switches, registers or remembers a library. Main queue; blocking file reads.
struct KelmoraLibraryDocumentOpener {
  struct Context {
    std::filesystem::path storeRoot;                     // the store's current library root
    std::function<std::filesystem::path()> defaultRoot;  // a fresh default-library resolution's url
    std::function<void()> reveal;                        // brings the main window forward
  };

  // Returns the lines it logged, in URL order.
  static std::vector<std::string> open(const std::vector<std::filesystem::path>& urls,
                                       const Context& context);
};

}  // namespace kelmora
