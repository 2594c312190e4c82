# The command-line forms of qxsh: -e CODE, - (standard input), no argument with standard input
# not a terminal, a missing script, and the exit status of each. Input: QXSH, WORK_DIR.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/input.qx" "x = 3\nfprintf('%d\\n', x + 1)\n")
file(WRITE "${WORK_DIR}/empty.qx" "")

set(failures "")
# expect(NAME EXPECTED_STATUS EXPECTED_OUT EXPECTED_ERR INPUT_FILE ARGS...)
function(expect name status out err input)
  set(extra "")
  if(input)
    set(extra INPUT_FILE "${input}")
  endif()
  execute_process(COMMAND "${QXSH}" ${ARGN} ${extra} WORKING_DIRECTORY "${WORK_DIR}"
                  OUTPUT_VARIABLE o ERROR_VARIABLE e RESULT_VARIABLE s)
  if(NOT "${s}" STREQUAL "${status}" OR NOT "${o}" STREQUAL "${out}" OR NOT "${e}" STREQUAL "${err}")
    message("${name}: status [${s}] (expected [${status}])\n  out [${o}] (expected [${out}])\n  err [${e}] (expected [${err}])")
    set(failures "${failures};${name}" PARENT_SCOPE)
  endif()
endfunction()

expect(code 0 "2\n" "" "" -e "disp(1 + 1)")
expect(code_error 1 "" "error: demo:id: went wrong 7\n" "" -e "error('demo:id', 'went wrong %d', 7)")
expect(code_warning 0 "after\n" "warning: demo:w: careful\n" "" -e "warning('demo:w', 'careful'), disp('after')")
expect(stdin_dash 0 "x =\n  3\n4\n" "" "${WORK_DIR}/input.qx" -)
expect(stdin_implicit 0 "x =\n  3\n4\n" "" "${WORK_DIR}/input.qx")
expect(empty_script 0 "" "" "" "${WORK_DIR}/empty.qx")
expect(missing_script 1 "" "error: Quivex:qxsh:noFile: Cannot open script 'missing.qx'.\n" "" missing.qx)
expect(parse_error_code 1 "" "error: Quivex:parse: Parse error at line 1, column 7: unexpected ')'\n" "" -e "x = 1 )")
# nesting beyond what the parser allows is refused, not a stack overflow
string(REPEAT "(" 300 open)
string(REPEAT ")" 300 close)
expect(parse_too_deep 1 "" "error: Quivex:parse: Parse error at line 1, column 260: expression or block nesting too deep\n" ""
       -e "x = ${open}1${close}")

if(failures)
  message(FATAL_ERROR "command-line checks failed:${failures}")
endif()
