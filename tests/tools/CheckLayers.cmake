# The layer check's own test: it must pass the tree and fail a copy of it with an include running back up.
add_test(NAME layers_check_sees_back_includes COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/CheckLayersTest.sh
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
