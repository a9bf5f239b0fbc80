# A test-only host of the receiver with the camera service, which the crash tests start, kill and start again.
add_executable(camera_receiver_host ${CMAKE_CURRENT_LIST_DIR}/CameraReceiverHost.cpp)
target_link_libraries(camera_receiver_host PRIVATE kelmora_mac)
kelmora_warnings(camera_receiver_host)
kelmora_keep_camera_drivers(camera_receiver_host)
set_target_properties(camera_receiver_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
if(TARGET kelmora_mac_tests)
  add_dependencies(kelmora_mac_tests camera_receiver_host)
endif()
