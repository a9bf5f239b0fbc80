// Guards the notification the application sends when its window closes and it keeps running: it must
// reach the desktop's notification service as a well-formed Notify call with our texts, and answer false
// where there is no session bus.
#include "Platform/DesktopNotifications/DesktopNotifier.hpp"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Network/ChildProcess.hpp"
#include "tests/Support/Paths/ScopedEnv.hpp"

namespace kelmora {
namespace {

// A private D-Bus daemon stands in for the desktop session, and the test itself owns the
// notification service's name on it. The environment variable directs the notifier to that bus,
// the notifier sends its call, and receiveNotify takes the message from the service connection and
// copies its texts into this record. The daemon must be listening and the name owned before notify
// is called, or the call has no receiver. The second test points the variable at a socket that
// does not exist.
struct NotifyCall {
  std::string application;
  std::string summary;
  std::string body;
  std::string signature;
};

// The desktop's notification service: owns its name on the test's own bus and takes one Notify call.
std::optional<NotifyCall> receiveNotify(DBusConnection* service, std::chrono::seconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    // This waits up to 100 ms for traffic and fills the incoming queue. The pop below never
    // blocks, so the inner loop empties the queue before the deadline is checked again.
    dbus_connection_read_write(service, 100);
    while (DBusMessage* message = dbus_connection_pop_message(service)) {
      if (dbus_message_is_method_call(message, "org.freedesktop.Notifications", "Notify")) {
        NotifyCall call;
        call.signature = dbus_message_get_signature(message);
        const char* application = nullptr;
        dbus_uint32_t replaces = 0;
        const char* icon = nullptr;
        const char* summary = nullptr;
        const char* body = nullptr;
        DBusMessageIter args;
        dbus_message_iter_init(message, &args);
        // The iterator only moves forward, so the arguments are read in wire order, each into a
        // variable of its own D-Bus type. The replaced ID and the icon are read only to reach the
        // summary and body.
        dbus_message_iter_get_basic(&args, &application);
        dbus_message_iter_next(&args);
        dbus_message_iter_get_basic(&args, &replaces);
        dbus_message_iter_next(&args);
        dbus_message_iter_get_basic(&args, &icon);
        dbus_message_iter_next(&args);
        dbus_message_iter_get_basic(&args, &summary);
        dbus_message_iter_next(&args);
        dbus_message_iter_get_basic(&args, &body);
        // The C strings belong to the message, so they are copied into the record before the
        // message is released.
        call.application = application;
        call.summary = summary;
        call.body = body;
        dbus_message_unref(message);
        return call;
      }
      dbus_message_unref(message);
    }
  }
  return std::nullopt;
}

TEST(DesktopNotifier, SendsOneNotifyCallToTheSessionsNotificationService) {
  test::TempDir dir{"notify-bus"};
  testing::InteractiveProcess daemon({"dbus-daemon", "--session", "--nofork", "--print-address",
                                      "--address=unix:path=" + (dir / "bus").string()},
                                     dir / "daemon.log");
  // The daemon prints its address once it can be reached, so waiting for this line replaces a
  // fixed delay.
  auto address = daemon.readLine(std::chrono::seconds(10));
  ASSERT_TRUE(address) << "dbus-daemon did not start";
  test::ScopedEnv sessionBus("DBUS_SESSION_BUS_ADDRESS", *address);

  DBusError error;
  dbus_error_init(&error);
  // A private connection keeps the service side apart from a shared connection that the notifier
  // may open in this same process.
  DBusConnection* service = dbus_connection_open_private(address->c_str(), &error);
  ASSERT_NE(service, nullptr);
  // A connection opened by address has no bus name yet, and the bus accepts the name request only
  // after this registration.
  ASSERT_TRUE(dbus_bus_register(service, &error));
  ASSERT_EQ(
      dbus_bus_request_name(service, "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error),
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER);

  ASSERT_TRUE(DesktopNotifier::notify("Kelmora", "Kelmora keeps receiving", "To quit, press Ctrl+Q."));
  // The service reads its queue only now, after notify has returned, and it never answers. A
  // notifier that waited for a reply would be held up here.
  const auto call = receiveNotify(service, std::chrono::seconds(10));
  ASSERT_TRUE(call) << "no Notify call arrived";
  // In order: application name, replaced ID, icon, summary, body, a list of actions, a dictionary
  // of hints and the timeout. A wrong type in any of them changes this string, even in the
  // arguments that are not read above.
  EXPECT_EQ(call->signature, "susssasa{sv}i");
  EXPECT_EQ(call->application, "Kelmora");
  EXPECT_EQ(call->summary, "Kelmora keeps receiving");
  EXPECT_EQ(call->body, "To quit, press Ctrl+Q.");
  // libdbus requires a private connection to be closed explicitly before its last reference is
  // dropped.
  dbus_connection_close(service);
  dbus_connection_unref(service);
}

TEST(DesktopNotifier, WithoutASessionBusNothingIsSent) {
  test::TempDir dir{"no-bus"};
  test::ScopedEnv sessionBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "missing").string());
  EXPECT_FALSE(DesktopNotifier::notify("Kelmora", "title", "body"));
}

}  // namespace
}  // namespace kelmora
