# Helpers shared by every folder's CMakeLists.txt.

# Warnings stay private to our own targets.
function(veltrop_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(VELTROP_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# veltrop_add_test(NAME <exe> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# Builds a GoogleTest executable into bin/ (beside libolcamapi.so, found through RUNPATH $ORIGIN)
# and registers each of its tests with CTest.
function(veltrop_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  veltrop_warnings(${T_NAME})
  set_target_properties(${T_NAME} PROPERTIES BUILD_RPATH "$ORIGIN")
  if(NOT T_LABELS)
    set(T_LABELS core)
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES TIMEOUT 300
    DISCOVERY_TIMEOUT 60)
  # Labels are set once the tests are discovered: handed to gtest_discover_tests, a list of
  # several labels would be split into separate properties.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
  file(WRITE ${script}
    "foreach(test IN LISTS ${T_NAME}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${T_LABELS}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
