#include "Mac/Shell/LibraryDocumentOpener.hpp"

#include "Mac/Library/KelmoraLibraryDocumentOpener.hpp"
#include "Mac/Store/LiveShootingStore.hpp"

namespace kelmora {

LibraryDocumentOpener::LibraryDocumentOpener(std::function<std::filesystem::path()> storeRoot,
                                             std::function<void()> reveal,
                                             std::function<std::filesystem::path()> defaultRoot)
    : storeRoot_(std::move(storeRoot)), reveal_(std::move(reveal)), defaultRoot_(std::move(defaultRoot)) {}

LibraryDocumentOpener LibraryDocumentOpener::forSharedStore(std::function<void()> reveal) {
  return LibraryDocumentOpener([] { return LiveShootingStore::shared().root(); }, std::move(reveal));
}

bool LibraryDocumentOpener::open(const std::vector<std::filesystem::path>& urls) {
  const KelmoraLibraryDocumentOpener::Context context{storeRoot_ ? storeRoot_() : std::filesystem::path(),
                                                      defaultRoot_, reveal_};
  return KelmoraLibraryDocumentOpener::judge(urls, context).accepted;
}

}  // namespace kelmora
