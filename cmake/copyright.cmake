# Writes the package's machine-readable copyright file OUT from the licence
# file IN: its "Copyright (c) YEAR, HOLDER" line gives the Copyright field,
# the text after that line the licence text, indented, blank lines as " .".
#   cmake -DIN=LICENSE -DOUT=copyright -P copyright.cmake
file(STRINGS "${IN}" lines)
set(holder "")
set(text "")
set(seen 0)
foreach(line IN LISTS lines)
  if(NOT seen)
    if(line MATCHES "^Copyright \\(c\\) (.*)$")
      string(REPLACE "," "" holder "${CMAKE_MATCH_1}")
      set(seen 1)
    endif()
  elseif(line STREQUAL "")
    string(APPEND text " .\n")
  else()
    string(APPEND text " ${line}\n")
  endif()
endforeach()
if(holder STREQUAL "")
  message(FATAL_ERROR "${IN} has no \"Copyright (c) YEAR, HOLDER\" line")
endif()
string(REGEX REPLACE "^ \\.\n" "" text "${text}")
file(WRITE "${OUT}"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: cdu

Files: *
Copyright: ${holder}
License: BSD-2-clause
${text}")
