# Test of check_layers.cmake on a tiny tree of its own: it must report each include that breaks
# the tree's table, naming the rule, pass the includes the table allows (test code's own, a
# folder's own test code rule instead of the common one), pass the tree once the wrong includes
# are gone, and say each time how many files and includes it checked.
#
#   cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch folder> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/cmake/layers.txt "# the fixture's table
low:
mid: low qt
high: mid
fix:
mock:
(test code): fix
(test code) mid: mock
")
file(WRITE ${WORK}/low/ok.h "#include <vector>\n#include \"gphoto2/gphoto2.h\"\n")
file(WRITE ${WORK}/mid/uses_low.h "#include \"low/ok.h\"\n#include <QWidget>\n#include <QLabel>\n")
file(WRITE ${WORK}/high/uses_both.cpp "#include \"mid/uses_low.h\"\n#include \"low/ok.h\"\n")
file(WRITE ${WORK}/low/ok_test.cpp "#include \"fix/helper.h\"\n")
file(WRITE ${WORK}/fix/helper.h "// a test fixture\n")
file(WRITE ${WORK}/mock/fake.h "// a fake for mid's tests\n")
file(WRITE ${WORK}/mid/own_test.cpp "#include \"mock/fake.h\"\n#include \"low/ok.h\"\n")
file(WRITE ${WORK}/build/generated.cpp "#include \"high/uses_both.cpp\"\n")  # a build tree
# The wrong ones.
file(WRITE ${WORK}/low/bad.h "#include \"low/ok.h\"\n  #  include \"mid/uses_low.h\"\n")
file(WRITE ${WORK}/low/widget.cpp "#include <QLabel>\n")
file(WRITE ${WORK}/mid/helper_user.cpp "#include \"fix/helper.h\"\n")  # not test code
file(WRITE ${WORK}/mid/fixture_test.cpp "#include \"fix/helper.h\"\n")  # mid's own rule: no fix
file(WRITE ${WORK}/stray/x.h "\n")

function(run_check out_result out_output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \t]*\n[ \t]*" " " output "${output}")  # message() wraps long lines
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

run_check(result output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong includes:\n${output}")
endif()
set(expected
  "low/bad.h: includes mid/uses_low.h, which low/ may not: rule \"low:\""
  "low/widget.cpp: includes <QLabel>, which low/ may not: rule \"low:\""
  "mid/helper_user.cpp: includes fix/helper.h, which mid/ may not: rule \"mid: low qt\""
  "mid/fixture_test.cpp: includes fix/helper.h, which mid/ may not: rule \"mid: low qt\" and \"(test code) mid: mock\""
  "stray/ has sources but no rule"
  "5 problem(s) with the layers"
  # Not stray/x.h, which has no rule to check against, nor the standard and third-party headers.
  "checked 11 files and 13 includes")
foreach(text IN LISTS expected)
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say: ${text}\nIt said:\n${output}")
  endif()
endforeach()
foreach(allowed "uses_both" "ok_test" "own_test" "ok.h:" "generated")
  string(FIND "${output}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check refused an allowed include (${allowed}):\n${output}")
  endif()
endforeach()

file(REMOVE ${WORK}/low/bad.h ${WORK}/low/widget.cpp ${WORK}/mid/helper_user.cpp
  ${WORK}/mid/fixture_test.cpp)
file(REMOVE_RECURSE ${WORK}/stray)
run_check(result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the check refused a tree that keeps to its table:\n${output}")
endif()
string(FIND "${output}" "checked 7 files and 8 includes" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the check did not say what it checked (7 files, 8 includes):\n${output}")
endif()
file(REMOVE_RECURSE ${WORK})
