/*
 * Watches logind over a private system bus connection and tells a handler when this process's
 * session changes its active state. Setup runs on the caller's thread: it finds the session's
 * object path, reads the starting state, subscribes to property changes and then starts the bus
 * thread. That thread treats a signal only as a hint and asks logind for the current value.
 * Changes go out through the executor.
 */
#include "Platform/LoginSession/LoginSessionMonitor.hpp"

#include <dbus/dbus.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace kelmora {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";
constexpr int kCallTimeoutMs = 2000;
// How often the bus thread looks at its stop flag.
constexpr int kPollMs = 200;

// Owns one message reference, so the early returns below release it. It must not be copied, as
// both copies would drop the same reference.
struct MessageRef {
  DBusMessage* message = nullptr;
  ~MessageRef() {
    if (message != nullptr) dbus_message_unref(message);
  }
};

// Asks logind which session our process ID belongs to; a failed call or an unexpected reply gives
// nullopt.
std::optional<std::string> sessionPath(DBusConnection* bus) {
  MessageRef call{dbus_message_new_method_call(kLogind, "/org/freedesktop/login1",
                                               "org.freedesktop.login1.Manager", "GetSessionByPID")};
  if (call.message == nullptr) return std::nullopt;
  const dbus_uint32_t pid = static_cast<dbus_uint32_t>(getpid());
  dbus_message_append_args(call.message, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  MessageRef reply{dbus_connection_send_with_reply_and_block(bus, call.message, kCallTimeoutMs, &error)};
  if (reply.message == nullptr) {
    dbus_error_free(&error);
    return std::nullopt;
  }
  const char* path = nullptr;
  if (!dbus_message_get_args(reply.message, &error, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID)) {
    dbus_error_free(&error);
    return std::nullopt;
  }
  // The path points into the reply, so it is copied before the reply is released.
  return std::string(path);
}

// Reads the property with a blocking call. Nullopt means the state is unknown, which callers keep
// apart from false.
std::optional<bool> sessionActive(DBusConnection* bus, const std::string& path) {
  MessageRef call{
      dbus_message_new_method_call(kLogind, path.c_str(), "org.freedesktop.DBus.Properties", "Get")};
  if (call.message == nullptr) return std::nullopt;
  // libdbus takes the address of a string pointer, hence these two local variables.
  const char* interface = kSessionInterface;
  const char* property = "Active";
  dbus_message_append_args(call.message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                           DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  MessageRef reply{dbus_connection_send_with_reply_and_block(bus, call.message, kCallTimeoutMs, &error)};
  if (reply.message == nullptr) {
    dbus_error_free(&error);
    return std::nullopt;
  }
  DBusMessageIter iter;
  DBusMessageIter variant;
  // Properties.Get wraps its result in a variant, so the boolean sits one level down.
  if (!dbus_message_iter_init(reply.message, &iter) ||
      dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT) {
    return std::nullopt;
  }
  dbus_message_iter_recurse(&iter, &variant);
  if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_BOOLEAN) return std::nullopt;
  dbus_bool_t value = FALSE;
  dbus_message_iter_get_basic(&variant, &value);
  return value != FALSE;
}

}  // namespace

// make() fills the fields before the thread starts. From then until the join, only `stopping` is
// touched from outside the bus thread.
struct LoginSessionMonitor::Impl {
  DBusConnection* bus = nullptr;
  std::string path;
  CallbackExecutor executor;
  Handler handler;
  // The last known state, against which run() compares; make() replaces this default with the real
  // one.
  bool active = true;
  std::atomic<bool> stopping = false;
  std::thread thread;

  void run() {
    while (!stopping.load()) {
      if (!dbus_connection_read_write(bus, kPollMs)) return;  // the bus went away
      bool changed = false;
      // Draining the queue first turns a burst of signals into a single query.
      while (DBusMessage* message = dbus_connection_pop_message(bus)) {
        MessageRef held{message};
        changed = changed ||
                  dbus_message_is_signal(message, "org.freedesktop.DBus.Properties", "PropertiesChanged");
      }
      if (!changed) continue;
      const auto now = sessionActive(bus, path);
      // Another property may have changed: if active is true and the query says true, nothing is
      // reported. A failed query leaves the old state for the next comparison.
      if (!now || *now == active) continue;
      active = *now;
      // The task carries copies of the handler and value, so it does not refer to this Impl.
      executor([handler = handler, value = active] { handler(value); });
    }
  }

  ~Impl() {
    stopping = true;
    // run() uses the connection, so the thread must end before it is closed.
    if (thread.joinable()) thread.join();
    if (bus != nullptr) {
      dbus_connection_close(bus);
      dbus_connection_unref(bus);
    }
  }
};

std::unique_ptr<LoginSessionMonitor> LoginSessionMonitor::make(CallbackExecutor executor, Handler handler) {
  DBusError error;
  dbus_error_init(&error);
  // A private connection has its own message queue, so popping here takes no messages from other
  // libdbus users in the process. It must be closed explicitly before the last unref.
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
  if (bus == nullptr) {
    dbus_error_free(&error);
    return nullptr;
  }
  // Otherwise libdbus would end the whole process when the bus disconnects.
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  auto impl = std::make_unique<Impl>();
  // Impl owns the connection from here on, so each later early return closes it.
  impl->bus = bus;
  const auto path = sessionPath(bus);
  if (!path) return nullptr;
  const auto active = sessionActive(bus, *path);
  if (!active) return nullptr;
  impl->path = *path;
  impl->active = *active;
  impl->executor = std::move(executor);
  impl->handler = std::move(handler);
  const std::string rule =
      "type='signal',sender='org.freedesktop.login1',interface='org.freedesktop.DBus.Properties',"
      "member='PropertiesChanged',path='" +
      impl->path + "'";
  // Passing an error makes this call wait for the bus's answer, so a refused rule is noticed here.
  dbus_bus_add_match(bus, rule.c_str(), &error);
  if (dbus_error_is_set(&error)) {
    dbus_error_free(&error);
    return nullptr;
  }
  // Moving the unique_ptr does not move the Impl, so the thread's pointer stays valid until the
  // destructor joins it.
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<LoginSessionMonitor>(new LoginSessionMonitor(std::move(impl)));
}

LoginSessionMonitor::LoginSessionMonitor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoginSessionMonitor::~LoginSessionMonitor() = default;

}  // namespace kelmora
