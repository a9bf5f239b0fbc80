#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Mac/Shell/ShellServiceRecords.hpp"
#include "Platform/Observation/Subscription.hpp"

namespace kelmora {

class ImageConvertBatchController;
class ShellReceiver;

// A quit of the application while work runs. It names what runs (for the question asked before quitting)
// and, once the quit goes ahead, ends each piece of work the way its own cancel does (an import commits the
// copies already finished, a conversion run stops between images, phones are let go) and lets the event
// loop end only once every piece has ended, so the stores' last writes come before the process goes.
// Main queue only; the receiver and the conversion controller outlive it.
class ShellQuit {
 public:
  // A piece of work, in the order the question names them. `unsavedChanges`: shootings whose changes the
  // store could not write yet and tries again; a quit loses them.
  enum class Work { importOrTransfer, conversion, liveShooting, arrivingFile, handOff, unsavedChanges };
  struct Hooks {
    // The quit went ahead (once): from now on a later start is told this instance is finishing.
    std::function<void()> ending;
    // Every piece of work has ended: ends the event loop (once).
    std::function<void()> finish;
  };

  ShellQuit(ShellReceiver& receiver, std::shared_ptr<ImageConvertBatchController> conversion, Hooks hooks);
  ~ShellQuit();
  ShellQuit(const ShellQuit&) = delete;
  ShellQuit& operator=(const ShellQuit&) = delete;

  // What runs now, each kind once, in the order above; empty when a quit can be immediate.
  std::vector<Work> running() const;
  // The images a quit now leaves unconverted, by file name: the conversion's list is not kept for the
  // next start, so the question names them.
  std::vector<std::string> unconvertedImages() const;
  // The shootings whose changes a quit now loses, by name, in the store's order.
  std::vector<std::string> unsavedShootings() const;
  // The question's text naming `work` and, when given, the images left unconverted and the shootings
  // whose changes are lost, from the catalog.
  static std::string question(const std::vector<Work>& work, const std::vector<std::string>& unconverted = {},
                              const std::vector<std::string>& unsaved = {});
  // The question for what runs now.
  std::string question() const { return question(running(), unconvertedImages(), unsavedShootings()); }
  // Calls `changed` on the main queue after anything the question names may have changed (the
  // receiver's work, the conversion's list), while the subscriptions live.
  std::vector<Subscription> follow(const std::function<void()>& changed) const;
  // Ends every piece of work (see above) and calls `finish` on the main queue once none runs: at once
  // when nothing runs. Later calls only wait for the first.
  void endWorkThenFinish();
  // endWorkThenFinish was called.
  bool ending() const { return ending_; }

 private:
  void finishWhenEnded();

  ShellReceiver& receiver_;
  std::shared_ptr<ImageConvertBatchController> conversion_;
  Hooks hooks_;
  bool ending_ = false;
  bool finished_ = false;
  // Dropped with this object: a check still queued then does nothing.
  std::shared_ptr<ShellQuit*> alive_;
};

}  // namespace kelmora
