# cmake -DTOOL=... -DSOURCE=... -DTARGET=... [-DPROGRAM=...] -P MakeDataFolder.cmake
# Runs obmkdata only when the target data folder does not exist yet; then
# copies the sample form letters (SOURCE/forms) into the program folder.
if(EXISTS "${TARGET}")
  return()
endif()
execute_process(COMMAND "${TOOL}" "${SOURCE}" "${TARGET}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "obmkdata could not make ${TARGET}")
endif()
if(PROGRAM AND EXISTS "${SOURCE}/forms")
  file(GLOB samples "${SOURCE}/forms/*.rtf" "${SOURCE}/forms/*.doc" "${SOURCE}/forms/*.wpd")
  file(COPY ${samples} DESTINATION "${PROGRAM}")
endif()
