#include "Mac/Shell/BackgroundNotice.hpp"

#include "Mac/Foundation/L.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/DesktopNotifications/DesktopNotifier.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora {

BackgroundNotice::BackgroundNotice(std::shared_ptr<Defaults> defaults, Send send)
    : defaults_(std::move(defaults)), send_(std::move(send)) {}

void BackgroundNotice::lastWindowClosed() {
  if (defaults_->boolValue(shownKey).value_or(false) || !send_) return;
  const std::string name(AppBrand::name);
  if (send_(L::format("mac.background.title", {CatalogArgument(name)}),
            L::format("mac.background.body", {CatalogArgument(name), CatalogArgument(name)}))) {
    defaults_->setBool(shownKey, true);
  }
}

BackgroundNotice::Send BackgroundNotice::desktop() {
  return [](const std::string& summary, const std::string& body) {
    return DesktopNotifier::notify(std::string(AppBrand::name), summary, body);
  };
}

}  // namespace kelmora
