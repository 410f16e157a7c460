# cmake -DTOOL=... -DSOURCE=... -DTARGET=... -P MakeDataFolder.cmake
# Runs obmkdata only when the target data folder does not exist yet.
if(EXISTS "${TARGET}")
  return()
endif()
execute_process(COMMAND "${TOOL}" "${SOURCE}" "${TARGET}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "obmkdata could not make ${TARGET}")
endif()
