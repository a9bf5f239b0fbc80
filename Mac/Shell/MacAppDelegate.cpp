#include "Mac/Shell/MacAppDelegate.hpp"

#include <algorithm>

#include "Mac/Security/TLSDiagnostics.hpp"
#include "Mac/Shell/LibraryDocumentOpening.hpp"
#include "Mac/Shell/MacSparkleController.hpp"

namespace kelmora {

namespace {
bool contains(std::span<const std::string> arguments, std::string_view wanted) {
  return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}
}  // namespace

MacAppDelegate::MacAppDelegate(MacSparkleController& sparkle, LibraryDocumentOpening& opener, Host& host)
    : sparkle_(sparkle), opener_(opener), host_(host) {}

bool MacAppDelegate::applicationDidFinishLaunching(std::span<const std::string> arguments) {
  if (!TLSDiagnostics::skipsSingleInstanceRule(arguments) && host_.handOverToRunningInstance(arguments)) {
    return false;
  }
  host_.activate();
  host_.installWebPBridge();
  host_.logEnvironmentOnce();
  if (!contains(arguments, TLSDiagnostics::spikeArgument)) {
    sparkle_.startOnce();
  }
  return true;
}

void MacAppDelegate::openURLs(const std::vector<std::filesystem::path>& urls) {
  opener_.open(urls);
}

bool MacAppDelegate::openFile(const std::filesystem::path& path) {
  // The opener's own verdict: a rejected package is not reported as opened.
  return opener_.open({path});
}

bool MacAppDelegate::shouldHandleReopen() {
  host_.revealMainWindow();
  return true;
}

std::vector<std::filesystem::path> MacAppDelegate::documentArguments(std::span<const std::string> arguments) {
  std::vector<std::filesystem::path> documents;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i].empty() || arguments[i].starts_with("-")) {
      continue;
    }
    documents.emplace_back(arguments[i]);
  }
  return documents;
}

}  // namespace kelmora
