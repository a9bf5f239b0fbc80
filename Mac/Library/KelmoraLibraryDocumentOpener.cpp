/*
 * Runs each opened path through KelmoraLibraryDocument::consider and turns the answers into log
 * lines plus one verdict. judge does the work, and open returns its lines without the verdict. The
 * active library's ID and the default root are read once before the loop, so the paths of one
 * request are compared against the same state.
 */
#include "Mac/Library/KelmoraLibraryDocumentOpener.hpp"

#include "Mac/Library/KelmoraLibraryDocument.hpp"
#include "Mac/Library/KelmoraLibraryLocation.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Library/KelmoraLibraryManifest.hpp"

namespace kelmora {
namespace {

// Allocated once and never freed, so logging still works while statics are destroyed at exit.
const Logger& filesLog() {
  static const Logger* logger = new Logger("app.kelmora", "files");
  return *logger;
}

}  // namespace

std::vector<std::string> KelmoraLibraryDocumentOpener::open(const std::vector<std::filesystem::path>& urls,
                                                            const Context& context) {
  return judge(urls, context).lines;
}

KelmoraLibraryDocumentOpener::Outcome KelmoraLibraryDocumentOpener::judge(
    const std::vector<std::filesystem::path>& urls, const Context& context) {
  // Any format version counts here: the active library's identity is only compared.
  std::optional<UUID> activeID;
  // A missing or undecodable manifest leaves activeID empty, and the paths are still considered.
  if (auto text = FileSystem::readTextFile(context.storeRoot / "library.json", 1024 * 1024)) {
    if (auto manifest = decodeLibraryManifest(*text)) activeID = manifest->libraryID;
  }
  const std::filesystem::path defaultRoot =
      context.defaultRoot ? context.defaultRoot() : KelmoraLibraryLocation::resolveDefaultLibrary().url;
  Outcome outcome;
  for (const auto& url : urls) {
    const auto consideration = KelmoraLibraryDocument::consider(url, activeID, defaultRoot);
    // One rejection decides the verdict for the whole request, but the loop goes on so that later
    // paths get their own lines.
    if (consideration.decision == KelmoraLibraryDocument::Consideration::Decision::rejected) {
      outcome.accepted = false;
    }
    if (!consideration.diagnostic) continue;
    outcome.lines.push_back("library open " + *consideration.diagnostic);
    filesLog().error(outcome.lines.back());
  }
  if (context.reveal) context.reveal();
  return outcome;
}

}  // namespace kelmora
