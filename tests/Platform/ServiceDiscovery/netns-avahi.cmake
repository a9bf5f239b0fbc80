# Runs the discovery tests against a real avahi-daemon inside a network namespace made for the run.
if(TARGET kelmora_platform_tests)
  add_test(NAME ServiceDiscoveryInNamespace
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/netns-avahi.sh
            $<TARGET_FILE:kelmora_platform_tests> --gtest_filter=ServiceDiscoveryNetns.*
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(ServiceDiscoveryInNamespace PROPERTIES RUN_SERIAL TRUE SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
