# Writes what `PROGRAM ARGUMENT` prints to OUTPUT: `cmake -DPROGRAM=… -DARGUMENT=… -DOUTPUT=… -P generate.cmake`.
execute_process(COMMAND ${PROGRAM} ${ARGUMENT} OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENT} failed")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
