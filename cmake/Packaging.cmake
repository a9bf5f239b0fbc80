# The Debian package that `make package` builds with CPack: what `cmake --install` puts under a prefix,
# under /usr, plus the two files Debian asks of every package (copyright and changelog, in a component of
# their own that a plain `cmake --install` leaves out). The version is the project's, the Debian revision
# the build number, so each commit's package replaces the one before it.
set(KELMORA_PACKAGE_MAINTAINER "Kelmora <dev@kelmora.invalid>")
set(KELMORA_PACKAGE_VERSION ${PROJECT_VERSION}-${KELMORA_BUILD_NUMBER})

set(KELMORA_PACKAGE_FILES ${PROJECT_BINARY_DIR}/generated/install)

# Copies `source` into the build's generated/install folder as `name` (configured with @ONLY when
# CONFIGURE is given) and compresses it there with gzip -n, with no name or time in its header, so the
# same text always gives the same bytes. The copy makes CMake configure again when the source changes.
function(kelmora_gzipped_for_install source name)
  cmake_parse_arguments(ARG "CONFIGURE" "" "" ${ARGN})
  if(ARG_CONFIGURE)
    configure_file(${source} ${KELMORA_PACKAGE_FILES}/${name} @ONLY)
  else()
    configure_file(${source} ${KELMORA_PACKAGE_FILES}/${name} COPYONLY)
  endif()
  execute_process(COMMAND gzip -9nkf ${KELMORA_PACKAGE_FILES}/${name} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip of ${name} failed: ${status}")
  endif()
endfunction()

# The manual page goes into every installation, under the prefix's share/man.
kelmora_gzipped_for_install(${PROJECT_SOURCE_DIR}/resources/man/kelmora.1 kelmora.1)
install(FILES ${KELMORA_PACKAGE_FILES}/kelmora.1.gz DESTINATION share/man/man1)

# The changelog's date is the built commit's, so configuring again writes the same file.
execute_process(COMMAND git log -1 --format=%aD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE KELMORA_PACKAGE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT KELMORA_PACKAGE_DATE)
  string(TIMESTAMP KELMORA_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
kelmora_gzipped_for_install(${PROJECT_SOURCE_DIR}/resources/debian/changelog.Debian.in changelog.Debian CONFIGURE)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright ${KELMORA_PACKAGE_FILES}/changelog.Debian.gz
        DESTINATION share/doc/kelmora COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelmora)
set(CPACK_PACKAGE_VENDOR Kelmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KELMORA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "receive photos from paired phones into folders or shootings")
# Debian shows the description as written: lines under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Kelmora is a desktop application for photographers. Phones running the"
       "Kelmora companion app find the computer on the local network, pair with a"
       "six-digit code and send photos, Live Photos and videos over TLS 1.3."
       ""
       "What arrives is saved into folders, or committed into a shooting kept in a"
       "library on disk while the phones shoot live into it; a camera on USB feeds"
       "the same shooting. Shootings are reviewed in a filmstrip and viewer,"
       "developed (RAW photos too), exported and converted.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Both the default install and the Debian files, from this build tree.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};Kelmora;ALL;/" "${PROJECT_BINARY_DIR};Kelmora;debian;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KELMORA_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KELMORA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kelmora.app)
# The shared libraries come from dpkg-shlibdeps (the Avahi client among them); what the program runs by
# name is listed here: exiftool for the Camera Raw settings it writes, and, recommended, the daemon that
# lets phones find the computer and the desktop tools it opens folders and finds the Pictures folder with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libimage-exiftool-perl")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "avahi-daemon, xdg-utils, xdg-user-dirs")

include(CPack)
