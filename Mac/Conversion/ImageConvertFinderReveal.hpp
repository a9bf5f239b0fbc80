#pragma once
// Showing converted files in the file manager: the decision (select files, open their folder, nothing)
// and its execution through SystemWorkspace's reveals.

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace kelmora {

namespace ImageConvertFinderRevealLogic {

struct Action {
  enum class Kind { selectFiles, openFolder, none };
  Kind kind = Kind::none;
  std::vector<std::filesystem::path> urls;  // the files to select, or the one folder to open
  bool operator==(const Action&) const = default;
};

// Existing files only: none left opens the given folder if it exists; one is selected; several in one
// folder open that folder; several in different folders are all selected.
Action action(const std::vector<std::filesystem::path>& urls,
              const std::optional<std::filesystem::path>& folder,
              const std::function<bool(const std::filesystem::path&)>& fileExists);

}  // namespace ImageConvertFinderRevealLogic

class ImageConvertFinderRevealing {
 public:
  virtual ~ImageConvertFinderRevealing() = default;
  // Main thread; returns at once (the file manager is started in the background).
  virtual void reveal(const std::vector<std::filesystem::path>& urls,
                      const std::optional<std::filesystem::path>& folder) = 0;
};

// Selects the files (SystemWorkspace::reveal) or shows the folder (SystemWorkspace::revealFolder) on the
// system's one reveal queue, so the main thread never waits for the file manager.
class ImageConvertFinderReveal : public ImageConvertFinderRevealing {
 public:
  void reveal(const std::vector<std::filesystem::path>& urls,
              const std::optional<std::filesystem::path>& folder) override;
};

// Records calls instead of revealing; for tests and previews.
class ImageConvertFinderRevealRecorder : public ImageConvertFinderRevealing {
 public:
  struct Call {
    std::vector<std::filesystem::path> urls;
    std::optional<std::filesystem::path> folder;
    bool operator==(const Call&) const = default;
  };
  void reveal(const std::vector<std::filesystem::path>& urls,
              const std::optional<std::filesystem::path>& folder) override {
    calls.push_back(Call{urls, folder});
  }
  std::vector<Call> calls;
};

}  // namespace kelmora
