# A test-only host of the store's file import that the crash tests start, kill and start again.
add_executable(import_host ${CMAKE_CURRENT_LIST_DIR}/ImportHost.cpp)
target_link_libraries(import_host PRIVATE kelmora_mac kelmora_test_support)
kelmora_warnings(import_host)
set_target_properties(import_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
if(TARGET kelmora_mac_tests)
  add_dependencies(kelmora_mac_tests import_host)
endif()
