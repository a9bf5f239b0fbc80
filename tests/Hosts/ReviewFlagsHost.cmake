# A test-only host of the review-flag store that the crash tests kill while it writes.
add_executable(review_flags_host ${CMAKE_CURRENT_LIST_DIR}/ReviewFlagsHost.cpp)
target_link_libraries(review_flags_host PRIVATE kelmora_mac)
kelmora_warnings(review_flags_host)
set_target_properties(review_flags_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
if(TARGET kelmora_mac_tests)
  add_dependencies(kelmora_mac_tests review_flags_host)
endif()
