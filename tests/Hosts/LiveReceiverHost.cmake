# A test-only host of the receiver's live side that the crash tests start, kill and start again.
add_executable(live_receiver_host ${CMAKE_CURRENT_LIST_DIR}/LiveReceiverHost.cpp)
target_link_libraries(live_receiver_host PRIVATE kelmora_mac kelmora_phone kelmora_test_support)
kelmora_warnings(live_receiver_host)
set_target_properties(live_receiver_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
if(TARGET kelmora_mac_tests)
  add_dependencies(kelmora_mac_tests live_receiver_host)
endif()
