/*
 * Scans the arguments for an option that can be answered with text alone, and builds that text
 * from the brand, the build information and the string catalogue.
 */
#include "Mac/App/CommandLineOptions.hpp"

#include "Mac/Foundation/KelmoraBuildInfo.hpp"
#include "Mac/Foundation/L.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora::CommandLineOptions {

std::optional<std::string> informationalAnswer(std::span<const std::string> arguments) {
  // Index 0 is the program path and is skipped; an empty span never enters the loop.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // After "--" everything is a document, however it is spelt.
    if (argument == "--") {
      break;
    }
    if (argument == "--version") {
      return versionText();
    }
    if (argument == "--help" || argument == "-h") {
      return helpText();
    }
  }
  return std::nullopt;
}

std::string versionText() {
  return std::string(AppBrand::name) + " " + KelmoraBuildInfo::aboutVersion() + "\n" +
         KelmoraBuildInfo::buildLine() + "\n";
}

std::string helpText() {
  std::string text = L::text("mac.cli.help");
  // Adds the final line break if the catalogue text lacks one.
  if (!text.ends_with('\n')) {
    text += '\n';
  }
  return text;
}

}  // namespace kelmora::CommandLineOptions
