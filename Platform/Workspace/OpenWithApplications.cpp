/*
 * Asks GIO for a file's content type, looks up the applications registered for that type, and
 * starts one of them by its desktop file. GIO's answers are copied into plain values before their
 * references are dropped, so callers never hold a GLib object. The desktop file's path links
 * lookup and launch: opening with the default application finds that path and then takes the same
 * route as an explicit choice. Small owner types release objects, lists, errors and strings on
 * every early return.
 */
#include "Platform/Workspace/OpenWithApplications.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>
#include <system_error>

namespace kelmora::OpenWithApplications {

namespace fs = std::filesystem;

namespace {

// unique_ptr skips its deleter for null, so the result of a failed GIO call can be wrapped first
// and tested afterwards.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Ref = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

struct FreeString {
  void operator()(gchar* text) const { g_free(text); }
};
using String = std::unique_ptr<gchar, FreeString>;

// A list of GAppInfo the caller owns.
struct AppList {
  // Null is GLib's empty list, so the default needs no special case. The destructor frees the
  // nodes and drops one reference per element; a copy of this struct would do so twice, so it
  // stays where it is made.
  GList* list = nullptr;
  ~AppList() { g_list_free_full(list, g_object_unref); }
};

// A list of GFile for a launch.
struct FileList {
  GList* list = nullptr;
  ~FileList() { g_list_free_full(list, g_object_unref); }
};

// Borrows `info` and takes no reference. The strings GIO returns for it belong to the object,
// hence the copies.
std::optional<OpenWithApplication> describe(GAppInfo* info) {
  if (!info || !G_IS_DESKTOP_APP_INFO(info)) return std::nullopt;
  const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
  // Without a file there is nothing to launch by later, so such an application is left out.
  if (!file) return std::nullopt;
  OpenWithApplication app;
  app.desktopFile = fs::path(file).lexically_normal();
  if (const char* id = g_app_info_get_id(info)) app.desktopID = id;
  if (const char* name = g_app_info_get_display_name(info)) app.name = name;
  if (GIcon* icon = g_app_info_get_icon(info)) {
    // This string, unlike the others, is newly allocated and must be freed; it is null for an icon
    // that has no text form, and iconName then stays empty.
    if (String text{g_icon_to_string(icon)}) app.iconName = text.get();
  }
  return app;
}

// The error_code overload turns a failed lookup into false instead of an exception. Links are
// followed, so a dangling one counts as absent.
bool isPresent(const fs::path& file) {
  std::error_code error;
  return !file.empty() && fs::exists(file, error);
}

}  // namespace

std::optional<std::string> contentType(const fs::path& file) {
  if (!isPresent(file)) return std::nullopt;
  Ref<GFile> handle(g_file_new_for_path(file.c_str()));
  GError* raw = nullptr;
  Ref<GFileInfo> info(g_file_query_info(handle.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                        G_FILE_QUERY_INFO_NONE, nullptr, &raw));
  // Takes over the error after the call, since the call is what fills `raw`; it stays null on
  // success.
  std::unique_ptr<GError, ErrorFree> error(raw);
  if (!info) return std::nullopt;
  const char* type = g_file_info_get_content_type(info.get());
  if (!type || !*type) return std::nullopt;
  return std::string(type);
}

std::optional<ForFile> applications(const fs::path& file) {
  if (!isPresent(file)) return std::nullopt;
  ForFile found;
  const auto type = contentType(file);
  // An existing file without a known type gives an empty ForFile; nullopt is kept for a missing
  // file.
  if (!type) return found;
  if (GAppInfo* raw = g_app_info_get_default_for_type(type->c_str(), FALSE)) {
    Ref<GAppInfo> info(raw);
    found.defaultApplication = describe(info.get());
  }
  AppList all{g_app_info_get_all_for_type(type->c_str())};
  for (GList* at = all.list; at; at = at->next)
    if (auto app = describe(G_APP_INFO(at->data))) found.all.push_back(std::move(*app));
  return found;
}

std::optional<OpenWithApplication> application(const fs::path& desktopFile) {
  if (!isPresent(desktopFile)) return std::nullopt;
  Ref<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(desktopFile.c_str()));
  if (!info) return std::nullopt;
  return describe(G_APP_INFO(info.get()));
}

bool launch(const std::vector<fs::path>& files, const fs::path& desktopFile) {
  if (!isPresent(desktopFile)) return false;
  Ref<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(desktopFile.c_str()));
  if (!info) return false;
  FileList list;
  // Prepending costs the same at any length, while appending walks the list; going backwards keeps
  // the order: for {a, b}, b goes in first and a then lands before it.
  for (auto it = files.rbegin(); it != files.rend(); ++it)
    list.list = g_list_prepend(list.list, g_file_new_for_path(it->c_str()));
  Ref<GAppLaunchContext> context(g_app_launch_context_new());
  GError* raw = nullptr;
  const bool launched = g_app_info_launch(G_APP_INFO(info.get()), list.list, context.get(), &raw);
  std::unique_ptr<GError, ErrorFree> error(raw);
  return launched;
}

bool openWithDefault(const fs::path& file) {
  if (!isPresent(file)) return false;
  const auto type = contentType(file);
  if (!type) return false;
  Ref<GAppInfo> info(g_app_info_get_default_for_type(type->c_str(), FALSE));
  if (!info) return false;
  // Only the path goes on to `launch`, which loads the entry again from its file.
  const auto app = describe(info.get());
  return app && launch({file}, app->desktopFile);
}

}  // namespace kelmora::OpenWithApplications
