// Guards the wake report that brings unplugged save folders back: it must come once per return from
// sleep, never for going to sleep, and never when another program on the bus imitates the signal.
#include "Platform/LoginSession/SystemWakeMonitor.hpp"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Network/ChildProcess.hpp"
#include "tests/Support/Paths/ScopedEnv.hpp"

namespace kelmora {
namespace {

// A connection to the test's own bus; `owner` also takes logind's name on it.
DBusConnection* connect(const std::string& address, bool owner) {
  DBusError error;
  dbus_error_init(&error);
  // A private connection is never shared, so two calls with one address give two distinct peers on
  // the bus.
  DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
  if (bus == nullptr || !dbus_bus_register(bus, &error)) return nullptr;
  // Without queueing, a name already taken is an immediate failure, so only primary ownership
  // counts.
  if (owner && dbus_bus_request_name(bus, "org.freedesktop.login1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
                   DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    return nullptr;
  }
  return bus;
}

// Sends logind's sleep signal: true announces going to sleep, false the return from it.
void prepareForSleep(DBusConnection* bus, bool start) {
  DBusMessage* signal =
      dbus_message_new_signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
  // libdbus reads the argument through a pointer to its own wider boolean type, so a C++ bool
  // cannot be passed.
  dbus_bool_t value = start ? TRUE : FALSE;
  dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
  dbus_connection_send(bus, signal, nullptr);
  // Sending only queues the message, and no main loop runs here to write it out.
  dbus_connection_flush(bus);
  dbus_message_unref(signal);
}

TEST(SystemWakeMonitor, ReportsEachWakeFromLogindOnly) {
  test::TempDir dir{"wake-bus"};
  testing::InteractiveProcess daemon({"dbus-daemon", "--session", "--nofork", "--print-address",
                                      "--address=unix:path=" + (dir / "bus").string()},
                                     dir / "daemon.log");
  auto address = daemon.readLine(std::chrono::seconds(10));
  ASSERT_TRUE(address) << "dbus-daemon did not start";
  test::ScopedEnv systemBus("DBUS_SYSTEM_BUS_ADDRESS", *address);

  std::mutex lock;
  std::condition_variable changed;
  int wakes = 0;
  // Work runs in place, on whichever thread the monitor reports from, hence the lock and the
  // condition around the count.
  auto monitor = SystemWakeMonitor::make([](std::function<void()> work) { work(); },
                                         [&] {
                                           std::lock_guard guard(lock);
                                           ++wakes;
                                           changed.notify_all();
                                         });
  ASSERT_TRUE(monitor);
  DBusConnection* logind = connect(*address, true);
  DBusConnection* impostor = connect(*address, false);
  ASSERT_TRUE(logind && impostor);

  // Of these three signals only the last counts: the first has the wrong sender and the second
  // announces sleep, so wakes becomes 1.
  prepareForSleep(impostor, false);
  prepareForSleep(logind, true);
  prepareForSleep(logind, false);
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return wakes >= 1; }));
  }
  // A second return counts even with no announcement of sleep before it.
  prepareForSleep(logind, false);
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return wakes >= 2; }));
  }
  // The count is read below without the lock, so the monitor has to be gone first.
  monitor.reset();
  EXPECT_EQ(wakes, 2) << "only logind's returns from sleep count";
  // libdbus requires a private connection to be closed before its last reference is dropped.
  for (DBusConnection* bus : {logind, impostor}) {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
  }
}

TEST(SystemWakeMonitor, NoSystemBusGivesNoMonitor) {
  test::TempDir dir{"wake-none"};
  test::ScopedEnv systemBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (dir / "missing").string());
  EXPECT_FALSE(SystemWakeMonitor::make([](std::function<void()> work) { work(); }, [] {}));
}

}  // namespace
}  // namespace kelmora
