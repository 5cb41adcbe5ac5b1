# Checks that the manual page tells every option and environment variable that `--help` lists.
#
#   cmake -DPROGRAM=<veltrop> -DPAGE=<veltrop.1 or .1.in> -P check_man_page.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${PROGRAM} --help
  OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with ${status}")
endif()
file(READ "${PAGE}" page)
string(REPLACE "\\-" "-" page "${page}")  # roff writes a hyphen-minus as \-

# The names that start the lines of the two lists: "  -h, --help   ...", "  VELTROP_COM1..4  ...".
string(REGEX MATCHALL "\n  (-[a-z], )?--[a-z][a-z-]*" options "${help}")
string(REGEX MATCHALL "\n  VELTROP_[A-Z0-9_]+" variables "${help}")
list(LENGTH options count)
if(count LESS 5)
  message(FATAL_ERROR "only ${count} options found in ${PROGRAM} --help:\n${help}")
endif()
set(missing "")
foreach(entry IN LISTS options variables)
  string(REGEX REPLACE "^\n  (-[a-z], )?" "" name "${entry}")
  string(FIND "${page}" "${name}" at)
  if(at EQUAL -1)
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${PAGE} does not tell what --help lists: ${missing}")
endif()
message(STATUS "${PAGE} tells all ${count} options of --help and its environment variables")
