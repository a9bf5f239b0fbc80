find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(simdjson 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Test)
find_package(Qt6 COMPONENTS Multimedia MultimediaWidgets)
# Qt's test library writes the absolute source and build folders into every test's compile command (for
# QFINDTESTDATA, which no test uses); the compiler cache would then miss in every other clone.
set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)

pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
# Only the tests write TIFF-structured RAW fixtures with it.
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
# The depth reader decodes the secondary images of multi-picture JPEGs itself.
find_package(JPEG REQUIRED)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpmux libwebpdemux)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)
pkg_check_modules(GPHOTO2 REQUIRED IMPORTED_TARGET libgphoto2)
# USB attachments of cameras, heard as they happen.
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# Key caps: the X server's keymap, or one compiled from a layout name.
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon xkbcommon-x11 xcb)
# Open With: the desktop's application database and launcher.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)

# Standalone Asio is header-only; its include directory is the system one.
add_library(kelmora_asio INTERFACE)
# Asio picks aligned_alloc or operator new for its handler memory from a libstdc++ macro that exists only
# once a standard header was included; a file that includes Asio first would get the other pair, and
# memory allocated in one file would be freed with the other's call. One choice for every file.
target_compile_definitions(kelmora_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_DISABLE_STD_ALIGNED_ALLOC)
target_link_libraries(kelmora_asio INTERFACE Threads::Threads)
