# Builds the Debian package from the built tree and checks it (tests/Mac/App/DebianPackage.sh).
add_test(NAME debian_package
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/DebianPackage.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                 ${PROJECT_VERSION} ${KELMORA_BUILD_NUMBER})
set_tests_properties(debian_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
