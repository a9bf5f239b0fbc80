# The viewer and the presentation window on two offscreen screens, the second at pixel ratio 2. The
# screens come from the platform's configuration file, read at start-up, hence a run of its own.
if(TARGET kelmora_ui_tests)
  add_test(NAME viewer_two_screens
           COMMAND kelmora_ui_tests -platform offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/two-screens.json
                   --gtest_filter=*TwoScreens*
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(viewer_two_screens PROPERTIES ENVIRONMENT "KELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endif()
