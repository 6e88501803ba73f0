# The label `label` on every test of the test programs below `folder` that
# start one of `programs` (they depend on it to be built first), so that
# `ctest -L <label>` runs exactly the tests whose outcome hangs on real
# processes meeting each other. The test names are known only once a program
# is built and its tests discovered, so the label is set by a script CTest
# reads after each folder's discovered tests. A test file built into its
# folder's program labels that whole program: the discovered names do not say
# which file a case came from.
function(quorlen_label_tests_starting folder label)
  get_property(_targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  set(_labelled)
  foreach(_target ${_targets})
    get_target_property(_type ${_target} TYPE)
    get_target_property(_needs ${_target} MANUALLY_ADDED_DEPENDENCIES)
    if(NOT _needs OR NOT (_type STREQUAL "EXECUTABLE" OR _type STREQUAL "OBJECT_LIBRARY"))
      continue()
    endif()
    quorlen_test_program(_tests ${_target})
    foreach(_program ${ARGN})
      if(_program IN_LIST _needs AND NOT _tests IN_LIST _labelled)
        list(APPEND _labelled ${_tests})
        break()
      endif()
    endforeach()
  endforeach()
  if(_labelled)
    get_property(_binary DIRECTORY ${folder} PROPERTY BINARY_DIR)
    set(_script "${_binary}/${label}_labels.cmake")
    set(_lines)
    foreach(_target ${_labelled})
      string(APPEND _lines "if(DEFINED ${_target}_TESTS)\n"
                           "  set_tests_properties(\${${_target}_TESTS} PROPERTIES LABELS ${label})\n"
                           "endif()\n")
    endforeach()
    file(WRITE ${_script} "${_lines}")
    set_property(DIRECTORY ${folder} APPEND PROPERTY TEST_INCLUDE_FILES ${_script})
  endif()
  get_property(_folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_folders})
    quorlen_label_tests_starting(${_sub} ${label} ${ARGN})
  endforeach()
endfunction()

# The labels after `regex` (with real_programs) on the tests of the test
# program `program` whose names match `regex`, so that `ctest -L <label>`
# runs them alone. The script that sets them is read after the real_programs
# label's (which sets the property anew): its registration waits for the end
# of the top folder, where that label is set.
function(quorlen_label_tests_matching program regex)
  string(JOIN "_" _name ${program} ${ARGN})
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/${_name}_labels.cmake")
  string(JOIN ";" _labels real_programs ${ARGN})
  file(WRITE ${_script}
    "if(DEFINED ${program}_TESTS)\n"
    "  set(_matching \${${program}_TESTS})\n"
    "  list(FILTER _matching INCLUDE REGEX \"${regex}\")\n"
    "  if(_matching)\n"
    "    set_tests_properties(\${_matching} PROPERTIES LABELS \"${_labels}\")\n"
    "  endif()\n"
    "endif()\n")
  # (A deferred call reads its variables when it runs: the paths go in now.)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL set_property DIRECTORY
    ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${_script})")
endfunction()
