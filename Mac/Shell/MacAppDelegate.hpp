#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kelmora {

class LibraryDocumentOpening;
class MacSparkleController;

// The launch sequence and the application's answers to document-open, reopen and last-window questions.
// The platform steps go through the host, so the order and the rules can be followed without a display.
// Main queue.
class MacAppDelegate {
 public:
  // The platform's steps of a launch; the application implements them over its single-instance claim
  // and its process-wide set-ups, the tests over a log of steps. Main queue.
  class Host {
   public:
    virtual ~Host() = default;
    // The single-instance rule: true when another instance of this user took over (it was handed the
    // arguments and came forward), so this launch ends.
    virtual bool handOverToRunningInstance(std::span<const std::string> arguments) = 0;
    virtual void activate() = 0;
    virtual void installWebPBridge() = 0;
    virtual void logEnvironmentOnce() = 0;
    virtual void revealMainWindow() = 0;
  };

  // `sparkle`, `opener` and `host` outlive the delegate.
  MacAppDelegate(MacSparkleController& sparkle, LibraryDocumentOpening& opener, Host& host);

  // Runs the launch sequence with the process's arguments (the program path included). False when the
  // launch ended at the single-instance rule: the caller then quits with status 0.
  bool applicationDidFinishLaunching(std::span<const std::string> arguments);

  // Library packages from the file manager or a second start.
  void openURLs(const std::vector<std::filesystem::path>& urls);
  // One package by path: answers the opener's verdict.
  bool openFile(const std::filesystem::path& path);
  // The application keeps running with no window.
  static bool shouldTerminateAfterLastWindowClosed() { return false; }
  // Brings the main window forward (reopening it when it was closed); always true.
  bool shouldHandleReopen();

  // The positional arguments of a launch: what is neither the program path nor an option.
  static std::vector<std::filesystem::path> documentArguments(std::span<const std::string> arguments);

 private:
  MacSparkleController& sparkle_;
  LibraryDocumentOpening& opener_;
  Host& host_;
};

}  // namespace kelmora
