# The programs that may hold card numbers or the card-data key, read from
# their one table (kProgramMemoryRows in common/system/memory_image_programs.h:
# the rows that name what the program holds; a row of nullptr holds nothing).
# The installation gives each of them root's file, executable by all but
# readable by root only (QuorlenInstall.cmake): the kernel marks a process
# undumpable from its exec when its user may not read the program's file, so
# no other process of that user opens its memory even before its main has
# marked it. Every program the installation holds must have its row here.
#   QUORLEN_MEMORY_HOLDING_PROGRAMS   the rows that hold
#   QUORLEN_MEMORY_FREE_PROGRAMS      the rows that hold nothing
set(QUORLEN_MEMORY_ROWS_TABLE ${PROJECT_SOURCE_DIR}/common/system/memory_image_programs.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUORLEN_MEMORY_ROWS_TABLE})
file(READ ${QUORLEN_MEMORY_ROWS_TABLE} _text)
string(REGEX MATCHALL "\\{\"[A-Za-z]+\",[ \t\r\n]*(\"|nullptr)" _rows "${_text}")
set(QUORLEN_MEMORY_HOLDING_PROGRAMS)
set(QUORLEN_MEMORY_FREE_PROGRAMS)
foreach(_row ${_rows})
  string(REGEX REPLACE "^\\{\"([A-Za-z]+)\".*" "\\1" _program "${_row}")
  if(_row MATCHES "nullptr$")
    list(APPEND QUORLEN_MEMORY_FREE_PROGRAMS ${_program})
  else()
    list(APPEND QUORLEN_MEMORY_HOLDING_PROGRAMS ${_program})
  endif()
endforeach()

# Each program the installation holds (QuorlenInstall.cmake) is in one of the
# two lists, so that a row the reading above misses fails here, not in a
# store.
function(quorlen_check_memory_rows)
  foreach(_program ${ARGN})
    if(NOT _program IN_LIST QUORLEN_MEMORY_HOLDING_PROGRAMS AND NOT _program IN_LIST QUORLEN_MEMORY_FREE_PROGRAMS)
      message(FATAL_ERROR "${_program} has no row read from ${QUORLEN_MEMORY_ROWS_TABLE}: "
                          "whether it holds card data decides how it is installed")
    endif()
  endforeach()
endfunction()
