#pragma once

#include <string>

namespace kelmora::DesktopNotifier {

// Sends one desktop notification through the freedesktop notification service
// (org.freedesktop.Notifications.Notify on the session bus), with the desktop's own timeout. Does not
// wait for the service's answer: true once the call went out on the bus, false without a session bus.
// Any thread; the text is shown as given (the service may read simple markup in `body`, so callers
// pass only their own texts).
bool notify(const std::string& applicationName, const std::string& summary, const std::string& body);

}  // namespace kelmora::DesktopNotifier
