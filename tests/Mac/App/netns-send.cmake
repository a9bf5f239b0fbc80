# Runs the send road's namespace case (phones advertised and found through a real avahi-daemon) inside a
# network namespace made for the run.
if(TARGET kelmora_ui_tests)
  add_test(NAME SendToPhoneInNamespace
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/Platform/ServiceDiscovery/netns-avahi.sh
            $<TARGET_FILE:kelmora_ui_tests> --gtest_filter=*Netns.*
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(SendToPhoneInNamespace PROPERTIES RUN_SERIAL TRUE SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()
