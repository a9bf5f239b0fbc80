# Runs the receiver's namespace cases (real interfaces of a veth pair, a real avahi-daemon that the
# test stops and starts) inside a network namespace made for the run.
if(TARGET kelmora_mac_tests)
  add_test(NAME ReceiverInNamespace
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/Platform/ServiceDiscovery/netns-avahi.sh
            $<TARGET_FILE:kelmora_mac_tests> --gtest_filter=*Netns.*
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(ReceiverInNamespace PROPERTIES RUN_SERIAL TRUE SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()
