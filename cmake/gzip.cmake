# Compresses IN into OUT as Debian wants it: best compression, and no name or
# time stamp in the header, so that the same input gives the same bytes.
#   cmake -DIN=FILE -DOUT=FILE.gz -P gzip.cmake
execute_process(COMMAND gzip -9 -n -c "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "gzip ${IN}: ${rc}")
endif()
