# Guards against an installation that launchers do not find: the program, its desktop entry, its metainfo
# and its icon in every size must land where the freedesktop specifications look for them, named by the
# bundle identifier; the files only a Debian package carries stay out of it. Included by
# tests/CMakeLists.txt to register the test, and run by that test as a script.
if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE ${PREFIX})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE status
                  OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
  endif()
  set(expected bin/kelmora share/applications/app.kelmora.mac.desktop share/kelmora/strings/en.json
               share/metainfo/app.kelmora.mac.metainfo.xml share/man/man1/kelmora.1.gz
               share/icons/hicolor/scalable/apps/app.kelmora.mac.svg)
  foreach(size IN ITEMS 16 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/app.kelmora.mac.png)
  endforeach()
  foreach(file IN LISTS expected)
    if(NOT EXISTS ${PREFIX}/${file})
      message(FATAL_ERROR "not installed: ${file}")
    endif()
  endforeach()
  if(EXISTS ${PREFIX}/share/doc/kelmora)
    message(FATAL_ERROR "installed the Debian package's own files: share/doc/kelmora")
  endif()
  file(REMOVE_RECURSE ${PREFIX})
else()
  add_test(NAME install_layout
           COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DPREFIX=${PROJECT_BINARY_DIR}/install-layout-test
                   -P ${CMAKE_CURRENT_LIST_FILE})
endif()
