# A test-only host of the receiver's save-to-folder side that the crash tests start, kill and start again.
add_executable(folder_receiver_host ${CMAKE_CURRENT_LIST_DIR}/FolderReceiverHost.cpp)
target_link_libraries(folder_receiver_host PRIVATE kelmora_mac kelmora_test_support)
kelmora_warnings(folder_receiver_host)
set_target_properties(folder_receiver_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
if(TARGET kelmora_mac_tests)
  add_dependencies(kelmora_mac_tests folder_receiver_host)
endif()
