#include "Mac/Shell/ShellQuit.hpp"

#include <algorithm>
#include <chrono>

#include "Mac/Conversion/ImageConvertBatchController.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Shell/ShellReceiver.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Log/Logger.hpp"

namespace kelmora {

namespace {

// How often a quit that goes ahead looks whether its work has ended. The work reports its end on the main
// queue, which this check shares, so it never sees a piece half ended.
constexpr auto kEndedCheck = std::chrono::milliseconds(50);
// How many unconverted images the question names before it counts the rest.
constexpr std::size_t kNamedUnconverted = 3;

const Logger& quitLog() {
  static const Logger log("app.kelmora", "shell");
  return log;
}

// What the question names for each kind of work, what a quit keeps of it, and the word the log uses.
struct QuitWorkNames {
  const char* key;
  const char* kept;
  const char* log;
};

QuitWorkNames quitWorkNames(ShellQuit::Work work) {
  switch (work) {
    case ShellQuit::Work::importOrTransfer:
      return {"mac.quit.work.import", "mac.quit.kept.import", "import"};
    case ShellQuit::Work::conversion:
      return {"mac.quit.work.conversion", "mac.quit.kept.conversion", "conversion"};
    case ShellQuit::Work::liveShooting:
      return {"mac.quit.work.live", "mac.quit.kept.live", "live"};
    case ShellQuit::Work::arrivingFile:
      return {"mac.quit.work.arriving", "mac.quit.kept.arriving", "arriving"};
    case ShellQuit::Work::handOff:
      return {"mac.quit.work.handoff", "mac.quit.kept.handoff", "handOff"};
    case ShellQuit::Work::unsavedChanges:
      // Nothing of it is kept: the changes are only in memory.
      return {"mac.quit.work.unsaved", nullptr, "unsaved"};
  }
  return {"", "", ""};
}

// "a, b and c": the catalog's words for the last join.
std::string listed(const std::vector<std::string>& parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i + 1 == parts.size() && i > 0) return L::format("mac.quit.kept.last", {joined, parts[i]});
    joined += (i == 0 ? "" : ", ") + parts[i];
  }
  return joined;
}

ShellQuit::Work fromReceiver(ShellRunningWork work) {
  switch (work) {
    case ShellRunningWork::importOrTransfer:
      return ShellQuit::Work::importOrTransfer;
    case ShellRunningWork::liveShooting:
      return ShellQuit::Work::liveShooting;
    case ShellRunningWork::arrivingFile:
      return ShellQuit::Work::arrivingFile;
    case ShellRunningWork::handOff:
      return ShellQuit::Work::handOff;
  }
  return ShellQuit::Work::importOrTransfer;
}

}  // namespace

ShellQuit::ShellQuit(ShellReceiver& receiver, std::shared_ptr<ImageConvertBatchController> conversion,
                     Hooks hooks)
    : receiver_(receiver),
      conversion_(std::move(conversion)),
      hooks_(std::move(hooks)),
      alive_(std::make_shared<ShellQuit*>(this)) {}

ShellQuit::~ShellQuit() = default;

std::vector<ShellQuit::Work> ShellQuit::running() const {
  std::vector<Work> running;
  for (ShellRunningWork work : receiver_.runningWork()) running.push_back(fromReceiver(work));
  if (conversion_ && *conversion_->isRunning) running.push_back(Work::conversion);
  if (!receiver_.unsavedShootings().empty()) running.push_back(Work::unsavedChanges);
  std::ranges::sort(running);
  const auto [first, last] = std::ranges::unique(running);
  running.erase(first, last);
  return running;
}

std::vector<std::string> ShellQuit::unconvertedImages() const {
  return conversion_ ? conversion_->unconvertedNames() : std::vector<std::string>{};
}

std::vector<std::string> ShellQuit::unsavedShootings() const {
  std::vector<std::string> names;
  for (const ShellUnsavedShooting& shooting : receiver_.unsavedShootings()) names.push_back(shooting.name);
  return names;
}

std::vector<Subscription> ShellQuit::follow(const std::function<void()>& changed) const {
  std::vector<Subscription> subscriptions;
  subscriptions.push_back(receiver_.changes().subscribe(changed));
  if (conversion_) subscriptions.push_back(conversion_->objectWillChange().subscribe(changed));
  return subscriptions;
}

namespace {

// A few names, then how many more: a long list would make the question a page.
std::string fewNames(const std::vector<std::string>& names) {
  if (names.size() <= kNamedUnconverted) return listed(names);
  std::string few;
  for (std::size_t i = 0; i < kNamedUnconverted; ++i) few += (i == 0 ? "" : ", ") + names[i];
  return L::format("mac.quit.not_converted.more",
                   {few, static_cast<std::int64_t>(names.size() - kNamedUnconverted)});
}

}  // namespace

std::string ShellQuit::question(const std::vector<Work>& work, const std::vector<std::string>& unconverted,
                                const std::vector<std::string>& unsaved) {
  std::string named;
  // Only what the running work makes is promised: a conversion keeps images, not copied photos.
  std::vector<std::string> kept;
  for (Work piece : work) {
    if (!named.empty()) named += ", ";
    named += L::text(quitWorkNames(piece).key);
    if (quitWorkNames(piece).kept == nullptr) continue;
    std::string keeps = L::text(quitWorkNames(piece).kept);
    if (std::ranges::find(kept, keeps) == kept.end()) kept.push_back(std::move(keeps));
  }
  std::string text = kept.empty() ? L::format("mac.quit.message.nothing_kept", {named})
                                  : L::format("mac.quit.message", {named, listed(kept)});
  if (!unconverted.empty()) text += " " + L::format("mac.quit.not_converted", {fewNames(unconverted)});
  if (!unsaved.empty()) {
    std::vector<std::string> quoted;
    for (const std::string& name : unsaved) quoted.push_back("\u201c" + name + "\u201d");
    text += " " + L::format("mac.quit.unsaved", {fewNames(quoted)});
  }
  return text;
}

void ShellQuit::endWorkThenFinish() {
  if (ending_) return;
  ending_ = true;
  std::string names;
  for (Work piece : running()) names += std::string(names.empty() ? "" : ",") + quitWorkNames(piece).log;
  quitLog().notice("SHELL quit ends running work", {logPublic("work", names.empty() ? "none" : names)});
  if (hooks_.ending) hooks_.ending();
  receiver_.endRunningWork();
  if (conversion_ && *conversion_->isRunning) conversion_->cancelRun();
  finishWhenEnded();
}

void ShellQuit::finishWhenEnded() {
  if (finished_) return;
  // Phones and arriving files went with the listener; what is left ends by itself, soon.
  auto left = running();
  // Unsaved changes end with nothing to wait for: the disk that refused them may never take them.
  std::erase_if(left, [](Work w) {
    return w == Work::liveShooting || w == Work::arrivingFile || w == Work::unsavedChanges;
  });
  if (!left.empty()) {
    DispatchQueue::main().asyncAfter(kEndedCheck, [alive = std::weak_ptr<ShellQuit*>(alive_)] {
      if (auto self = alive.lock()) (*self)->finishWhenEnded();
    });
    return;
  }
  finished_ = true;
  quitLog().notice("SHELL quit work ended", {});
  if (hooks_.finish) hooks_.finish();
}

}  // namespace kelmora
