# Helpers shared by every folder's CMakeLists.txt.

# Warnings stay private to our own targets.
function(veltrop_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(VELTROP_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Precompiled headers: GoogleTest's, and the Qt headers that most of the window's files include,
# each compiled once for a target of several files instead of once a file. By default only in
# Debug builds (the sanitizers' and clang's): with a precompiled header GCC's optimiser warns
# (-Warray-bounds) inside the standard library's inline code, which it rightly leaves alone
# without one; and the optimised builds, compiling each file on its own includes, keep a file
# that leaves out an include it needs from building.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(veltrop_pch_default ON)
else()
  set(veltrop_pch_default OFF)
endif()
option(VELTROP_PCH "Precompile GoogleTest's and Qt's headers" ${veltrop_pch_default})
set(VELTROP_GTEST_PCH <gtest/gtest.h> <gmock/gmock.h>)
set(VELTROP_QT_PCH <QApplication> <QCheckBox> <QComboBox> <QCoreApplication> <QDialog> <QImage>
  <QLabel> <QLineEdit> <QObject> <QPainter> <QPushButton> <QString> <QTimer> <QTreeWidget>
  <QWidget>)

# veltrop_precompile(<target> <headers...>): the headers precompiled for the target, with
# VELTROP_PCH on.
function(veltrop_precompile target)
  if(VELTROP_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# A test's own code gets line tables only (a failure or a sanitizer's report still names file and
# line), which makes the tests, most of what the suite compiles, much quicker to build.
option(VELTROP_TESTS_LINE_TABLES_ONLY
  "Give the tests' own code line tables only instead of full debug information" ON)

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
  # A precompiled header takes as long to make as a few of its files do to compile, and every
  # file of the target then loads it (over 100 MB): worth it from five files on. The window's
  # tests reach Qt Widgets through ui/.
  list(LENGTH T_SOURCES source_count)
  if(source_count GREATER_EQUAL 5)
    veltrop_precompile(${T_NAME} ${VELTROP_GTEST_PCH})
    if(T_LIBS MATCHES "veltrop::(ui|app)(;|$)")
      veltrop_precompile(${T_NAME} ${VELTROP_QT_PCH})
    endif()
  endif()
  if(VELTROP_TESTS_LINE_TABLES_ONLY)
    target_compile_options(${T_NAME} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
  endif()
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
