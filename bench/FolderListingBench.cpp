// A phone's folder listing: one reply for a folder of 500 sub-folders (the most a reply lists), as
// the receiver answers message 18, repeated. Prints "case=list500 replies=<n> msPerReply=<ms>
// children=<listed>". Works in a folder of its own under $TMPDIR and removes it.
//
//   bench_FolderListingBench [replies]

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "Mac/Folders/MacFolderBrowseService.hpp"
#include "Mac/Folders/MacPersistentDestinationStore.hpp"
#include "Mac/Folders/MacSessionBrowseRegistry.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  using namespace kelmora;
  namespace fs = std::filesystem;
  const int replies = argc > 1 ? std::stoi(argv[1]) : 50;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path work =
      fs::path(tmp && *tmp ? tmp : "/tmp") / ("kelmora-listing-bench-" + std::to_string(::getpid()));
  const fs::path primaryFolder = work / "Primary";
  const fs::path library = work / "Library";
  for (int i = 0; i < 500; ++i) fs::create_directories(library / ("Folder " + std::to_string(i)));
  fs::create_directories(primaryFolder);
  auto defaults = std::make_shared<Defaults>("bench", work / "defaults.json");
  MacTransferLocationStore locations(defaults);
  MacPersistentDestinationStore destinations(defaults);
  MacFolderBrowseService browse(locations, destinations);
  SecurityScopedFolderAccess primary(primaryFolder.string(), std::nullopt);
  const UUID granted = locations.addGranted(library, primary).id;
  const std::set<UUID> allowed{granted};

  std::size_t listed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < replies; ++i) {
    MacSessionBrowseRegistry registry;
    const auto roots = browse.listRoots(registry, primary, allowed);
    const auto parent = UUID::parse(roots.entries.at(0).browseID);
    listed = browse.listChildren(registry, *parent, primary, allowed).entries.size();
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("case=list500 replies=%d msPerReply=%.2f children=%zu\n", replies, ms / replies, listed);
  // The settings' coalesced write must not land in the folder while it is being removed.
  (void)defaults->flush();
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return listed == 500 ? 0 : 1;
}
