# Helpers shared by every folder's CMakeLists.txt.

# Warnings stay private to our own targets.
function(veltrop_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(VELTROP_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# How long one test of each label may run before CTest stops it (a test with several labels gets
# the longest of theirs). Each is many times what its slowest test takes in a sanitizer build on a
# loaded machine, and short enough that a hung test does not hold up the run for long.
set(VELTROP_TEST_TIMEOUT_core 60)
set(VELTROP_TEST_TIMEOUT_ui 90)
set(VELTROP_TEST_TIMEOUT_e2e 120)
set(VELTROP_TEST_TIMEOUT_install 120)

# veltrop_add_test(NAME <exe> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#                  [DEPENDS <targets...>] [DEFINITIONS <definitions...>])
# Builds a GoogleTest executable into bin/ (beside libolcamapi.so, found through RUNPATH $ORIGIN)
# and registers each of its tests with CTest under LABELS (default: core). DEPENDS are targets
# built before it (such as a camera library it loads), DEFINITIONS its private compile
# definitions. With BUILD_TESTING off it does nothing.
function(veltrop_add_test)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;DEPENDS;DEFINITIONS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  veltrop_warnings(${T_NAME})
  set_target_properties(${T_NAME} PROPERTIES BUILD_RPATH "$ORIGIN")
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  if(T_DEFINITIONS)
    target_compile_definitions(${T_NAME} PRIVATE ${T_DEFINITIONS})
  endif()
  if(NOT T_LABELS)
    set(T_LABELS core)
  endif()
  set(timeout 0)
  foreach(label IN LISTS T_LABELS)
    if(NOT DEFINED VELTROP_TEST_TIMEOUT_${label})
      message(FATAL_ERROR "${T_NAME}: label ${label} has no VELTROP_TEST_TIMEOUT_${label}")
    endif()
    if(VELTROP_TEST_TIMEOUT_${label} GREATER timeout)
      set(timeout ${VELTROP_TEST_TIMEOUT_${label}})
    endif()
  endforeach()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/bin
    PROPERTIES TIMEOUT ${timeout}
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
