# Runs the include-graph check on a tree that has a cycle: it must exit with
# status 1 and name the cycle. Called with -DPYTHON=... -DSCRIPT=... -DROOT=...
execute_process(COMMAND ${PYTHON} ${SCRIPT} ${ROOT}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT status EQUAL 1)
  message(FATAL_ERROR "exit status ${status} on a tree with a cycle, not 1")
endif()
if(NOT output MATCHES "folders include each other: a -> b -> c -> a\n")
  message(FATAL_ERROR "the cycle a -> b -> c -> a is not reported")
endif()
