/*
 * Listens on a private system bus connection for logind's sleep signal and calls a handler after a
 * wake. Setup connects, subscribes and starts a bus thread, which polls for messages and passes
 * wakes to the executor. Destruction sets the stop flag and joins that thread before closing the
 * connection.
 */
#include "Platform/LoginSession/SystemWakeMonitor.hpp"

#include <dbus/dbus.h>

#include <atomic>
#include <thread>

namespace kelmora {
namespace {

constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
// How often the bus thread looks at its stop flag.
constexpr int kPollMs = 200;

}  // namespace

struct SystemWakeMonitor::Impl {
  DBusConnection* bus = nullptr;
  CallbackExecutor executor;
  Handler onWake;
  std::atomic<bool> stopping = false;
  std::thread thread;

  void run() {
    while (!stopping.load()) {
      if (!dbus_connection_read_write(bus, kPollMs)) return;  // the bus went away
      bool woke = false;
      // The whole queue is read before reporting, so signals false, true, false in one pass give
      // one handler call.
      while (DBusMessage* message = dbus_connection_pop_message(bus)) {
        if (dbus_message_is_signal(message, kManagerInterface, "PrepareForSleep")) {
          dbus_bool_t goingToSleep = TRUE;
          DBusError error;
          dbus_error_init(&error);
          if (dbus_message_get_args(message, &error, DBUS_TYPE_BOOLEAN, &goingToSleep, DBUS_TYPE_INVALID)) {
            // True announces a coming sleep and is ignored.
            woke = woke || goingToSleep == FALSE;
          } else {
            dbus_error_free(&error);
          }
        }
        // Popping hands over a reference, which is released whether or not the message matched.
        dbus_message_unref(message);
      }
      // The handler is copied into the task, which therefore does not refer to this Impl.
      if (woke) executor([handler = onWake] { handler(); });
    }
  }

  ~Impl() {
    stopping = true;
    if (thread.joinable()) thread.join();
    if (bus != nullptr) {
      dbus_connection_close(bus);
      dbus_connection_unref(bus);
    }
  }
};

std::unique_ptr<SystemWakeMonitor> SystemWakeMonitor::make(CallbackExecutor executor, Handler onWake) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
  if (bus == nullptr) {
    dbus_error_free(&error);
    return nullptr;
  }
  // Otherwise libdbus would end the whole process on a disconnect.
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  auto impl = std::make_unique<Impl>();
  impl->bus = bus;
  impl->executor = std::move(executor);
  impl->onWake = std::move(onWake);
  // Only logind's own signal counts: another program on the bus cannot claim a wake.
  dbus_bus_add_match(
      bus,
      "type='signal',sender='org.freedesktop.login1',interface='org.freedesktop.login1.Manager',"
      "member='PrepareForSleep',path='/org/freedesktop/login1'",
      &error);
  if (dbus_error_is_set(&error)) {
    dbus_error_free(&error);
    return nullptr;
  }
  // The Impl stays at this address when its unique_ptr is moved below.
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<SystemWakeMonitor>(new SystemWakeMonitor(std::move(impl)));
}

SystemWakeMonitor::SystemWakeMonitor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete Impl type.
SystemWakeMonitor::~SystemWakeMonitor() = default;

}  // namespace kelmora
