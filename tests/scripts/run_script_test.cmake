# Runs one qxsh script test (see CMakeLists.txt here) and compares its output exactly.
# Inputs: QXSH (the shell), SCRIPT (NAME.qx), WORK_DIR (a fresh working folder).
string(REGEX REPLACE "\\.qx$" "" stem "${SCRIPT}")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
if(IS_DIRECTORY "${stem}.data")
  file(GLOB data_files "${stem}.data/*")
  file(COPY ${data_files} DESTINATION "${WORK_DIR}")
endif()

if(EXISTS "${stem}.env")
  file(STRINGS "${stem}.env" env_lines)
  foreach(line ${env_lines})
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$")
      set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endif()

set(extra_args "")
if(EXISTS "${stem}.args")
  file(STRINGS "${stem}.args" extra_args)
endif()

execute_process(COMMAND "${QXSH}" ${extra_args} "${SCRIPT}"
                WORKING_DIRECTORY "${WORK_DIR}"
                OUTPUT_VARIABLE actual_out
                ERROR_VARIABLE actual_err
                RESULT_VARIABLE status)

file(READ "${stem}.out" expected_out)
set(expected_err "")
if(EXISTS "${stem}.err")
  file(READ "${stem}.err" expected_err)
endif()
set(expected_status 0)
if(expected_err MATCHES "(^|\n)error: ")
  set(expected_status 1)
endif()

set(failed FALSE)
foreach(stream out err)
  if(NOT "${actual_${stream}}" STREQUAL "${expected_${stream}}")
    set(failed TRUE)
    file(WRITE "${WORK_DIR}/actual.${stream}" "${actual_${stream}}")
    file(WRITE "${WORK_DIR}/expected.${stream}" "${expected_${stream}}")
    message("standard ${stream} differs (- expected, + actual):")
    execute_process(COMMAND diff -u "${WORK_DIR}/expected.${stream}" "${WORK_DIR}/actual.${stream}")
  endif()
endforeach()
if(NOT "${status}" STREQUAL "${expected_status}")
  set(failed TRUE)
  message("exit status ${status}, expected ${expected_status}")
endif()
if(failed)
  message(FATAL_ERROR "script test failed: ${SCRIPT}")
endif()
