# Sanitizer builds (`make asan`, `make tsan`) instrument every target of the tree alike; the libraries
# from Debian stay uninstrumented, so their leaks and races are named in tools/sanitizers/.
if(KELMORA_SANITIZE STREQUAL "address")
  # g++ leaves a floating-point value converted to an integer it does not fit out of "undefined"; values
  # read from files and peers reach such conversions, so it is asked for by name.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(KELMORA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KELMORA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KELMORA_SANITIZE must be empty, address or thread, not ${KELMORA_SANITIZE}")
endif()

# In the ASan build a program that loads libgphoto2's drivers keeps them loaded, so the leak report can
# name them (tools/sanitizers/KeepCameraDriversLoaded.cpp); other builds are unchanged.
function(kelmora_keep_camera_drivers name)
  if(KELMORA_SANITIZE STREQUAL "address")
    pkg_get_variable(camlibs libgphoto2 driverdir)
    pkg_get_variable(iolibs libgphoto2_port driverdir)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tools/sanitizers/KeepCameraDriversLoaded.cpp)
    target_compile_definitions(${name} PRIVATE KELMORA_GPHOTO_CAMLIBS="${camlibs}"
                                               KELMORA_GPHOTO_IOLIBS="${iolibs}")
  endif()
endfunction()
