# Each source folder is one library built from the sources it holds, so adding
# a unit is adding its files. FOLDERS names the folders (below the current one)
# when a library is made of more than the current folder.
# APART names the files (below the current folder) that a unity build
# (QUORLEN_UNITY) compiles on their own, not batched with their neighbours:
# files of one family (a table per file) that give their file-local rows and
# aliases the same names, which read best that way in each file.
function(quorlen_library name)
  cmake_parse_arguments(ARG "" "" "LINK;QT;FOLDERS;APART" ${ARGN})
  if(ARG_APART)
    set_source_files_properties(${ARG_APART} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS .)
  endif()
  set(_sources)
  foreach(_folder ${ARG_FOLDERS})
    file(GLOB _found CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/*.h)
    list(APPEND _sources ${_found})
  endforeach()
  if(_sources)
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINK} Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK} Threads::Threads)
  endif()
endfunction()

# A shared library that programs load by name (libVIDere.so, libQVTWLIP.so):
# only the C functions its version script `map` lists are exported.
function(quorlen_loadable_library name map)
  add_library(${name} SHARED ${ARGN})
  target_link_options(${name} PRIVATE "-Wl,--version-script=${map}" "-Wl,--no-undefined")
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${map})
endfunction()

# Programs load such a library by its full path in their own folder, never
# through the library search path, so the build puts it beside each of them.
# A test file's target (see quorlen_tests) stands for the program it is built into.
function(quorlen_library_beside target library)
  quorlen_test_program(_program ${target})
  get_target_property(_beside ${_program} QUORLEN_LIBRARIES_BESIDE)
  if(_beside AND library IN_LIST _beside)
    return()
  endif()
  set_property(TARGET ${_program} APPEND PROPERTY QUORLEN_LIBRARIES_BESIDE ${library})
  add_dependencies(${_program} ${library})
  add_custom_command(TARGET ${_program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${library}>
            $<TARGET_FILE_DIR:${_program}>/$<TARGET_FILE_NAME:${library}>
    VERBATIM)
endfunction()

# The program a target ends up in: a test file's target names its folder's
# test program, any other target itself.
function(quorlen_test_program out target)
  get_target_property(_program ${target} QUORLEN_TEST_PROGRAM)
  if(NOT _program)
    set(_program ${target})
  endif()
  set(${out} ${_program} PARENT_SCOPE)
endfunction()

# Test code is built quicker than the code it tests: half the compile time,
# line tables only (failures and stack traces still name the lines). The code
# under test keeps the build type's flags. -DQUORLEN_TEST_COMPILE_OPTIONS=-O0;-g
# for a test to step through in a debugger.
set(QUORLEN_TEST_COMPILE_OPTIONS -O1 -g1 CACHE STRING "Compile options of the test code")

# One test program per test folder, <folder>_tests, each test case its own
# CTest entry (and its own process) so the whole suite runs in parallel.
# Linking a few dozen programs rather than one per file keeps the build short.
# Each test file stays a target of its own, <folder>_<file>, an object
# library, so that what one file needs (a program built first, a definition,
# a library) is still said of that file: add_dependencies, target_link_libraries
# and target_compile_definitions on it reach the folder's program.
# ALONE names the files (without .cpp) that must be a program of their own,
# under their own target name, e.g. a test of a library missing from the
# process that another file's tests load.
function(quorlen_tests folder)
  cmake_parse_arguments(ARG "" "" "LINK;ALONE" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(_program ${folder}_tests)
  set(_files)
  foreach(_test ${_tests})
    get_filename_component(_stem ${_test} NAME_WE)
    set(_target ${folder}_${_stem})
    if(_stem IN_LIST ARG_ALONE)
      add_executable(${_target} ${_test})
      target_compile_options(${_target} PRIVATE ${QUORLEN_TEST_COMPILE_OPTIONS})
      target_link_libraries(${_target} PRIVATE quorlen_test_support ${ARG_LINK} quorlen_test_main GTest::gtest GTest::gmock)
      gtest_discover_tests(${_target} DISCOVERY_TIMEOUT 60)
    else()
      add_library(${_target} OBJECT ${_test})
      target_compile_options(${_target} PRIVATE ${QUORLEN_TEST_COMPILE_OPTIONS})
      target_link_libraries(${_target} PUBLIC quorlen_test_support ${ARG_LINK} GTest::gtest GTest::gmock)
      set_target_properties(${_target} PROPERTIES QUORLEN_TEST_PROGRAM ${_program})
      list(APPEND _files ${_target})
    endif()
  endforeach()
  if(_files)
    add_executable(${_program})
    target_link_libraries(${_program} PRIVATE ${_files} quorlen_test_main)
    gtest_discover_tests(${_program} DISCOVERY_TIMEOUT 60)
    # The folder's CMakeLists names the programs a test file starts after this
    # call; the program that runs the file's tests must have them built too.
    # (A deferred call reads its variables when it runs: the names go in now.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL quorlen_group_dependencies ${_program} ${_files})")
  endif()
endfunction()

# What each test file of a group was made to depend on, for the group's program.
function(quorlen_group_dependencies program)
  foreach(_file ${ARGN})
    get_target_property(_needs ${_file} MANUALLY_ADDED_DEPENDENCIES)
    if(_needs)
      add_dependencies(${program} ${_needs})
    endif()
  endforeach()
endfunction()
