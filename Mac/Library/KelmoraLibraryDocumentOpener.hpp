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

  struct Outcome {
    std::vector<std::string> lines;  // the lines it logged, in URL order
    bool accepted = true;            // no package was rejected (an alternate library ignored is accepted)
  };

  // Returns the lines it logged, in URL order.
  static std::vector<std::string> open(const std::vector<std::filesystem::path>& urls,
                                       const Context& context);
  // The same, with the verdict the application answers the file manager with.
  static Outcome judge(const std::vector<std::filesystem::path>& urls, const Context& context);
};

}  // namespace kelmora
