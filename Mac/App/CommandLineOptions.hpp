#pragma once

#include <optional>
#include <span>
#include <string>

// The options Kelmora answers without starting: "--version" and "--help" ("-h"). They are read before
// any Qt object exists, so they work without a display. Pure apart from reading the string catalogue;
// any thread.
namespace kelmora::CommandLineOptions {

// What to print before ending with status 0 when `arguments` (the program path first) ask for the
// version or the options; the first such option wins. None when the application should start.
std::optional<std::string> informationalAnswer(std::span<const std::string> arguments);

// "Kelmora 0.1.0 (212)" and the build line below it, each ending in a line break.
std::string versionText();
// The usage line and the options, each line ending in a line break.
std::string helpText();

}  // namespace kelmora::CommandLineOptions
