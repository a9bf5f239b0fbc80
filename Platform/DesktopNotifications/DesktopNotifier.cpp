/*
 * Builds one Notify call by hand with libdbus and sends it over a connection opened for that call
 * alone. The arguments are appended in the order the service's signature susssasa{sv}i demands,
 * and the message is sent only if each append succeeded.
 */
#include "Platform/DesktopNotifications/DesktopNotifier.hpp"

#include <dbus/dbus.h>

#include <cstdint>

namespace kelmora::DesktopNotifier {

bool notify(const std::string& applicationName, const std::string& summary, const std::string& body) {
  DBusError error;
  dbus_error_init(&error);
  // A private connection of our own: closing it never disturbs another user of the shared one.
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (bus == nullptr) {
    dbus_error_free(&error);
    return false;
  }
  // A bus connection otherwise ends the whole process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  bool sent = false;
  if (DBusMessage* call =
          dbus_message_new_method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify")) {
    const char* app = applicationName.c_str();
    const dbus_uint32_t replaces = 0;
    const char* icon = "";
    const char* title = summary.c_str();
    const char* text = body.c_str();
    const dbus_int32_t expires = -1;  // the desktop's own timeout
    DBusMessageIter args;
    DBusMessageIter actions;
    DBusMessageIter hints;
    dbus_message_iter_init_append(call, &args);
    bool built = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &text);
    // An array needs its element type even when empty, so both containers are opened with a
    // signature and closed at once.
    built = built && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions) &&
            dbus_message_iter_close_container(&args, &actions);
    built = built && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
            dbus_message_iter_close_container(&args, &hints);
    built = built && dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &expires);
    if (built) {
      dbus_message_set_no_reply(call, TRUE);
      sent = dbus_connection_send(bus, call, nullptr);
      // Sending only queues the message; closing the connection without this flush could drop it.
      dbus_connection_flush(bus);
    }
    dbus_message_unref(call);
  }
  // libdbus requires a private connection to be closed before its last reference goes.
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return sent;
}

}  // namespace kelmora::DesktopNotifier
