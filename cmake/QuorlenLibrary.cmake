# Each source folder is one library built from the sources it holds, so adding
# a unit is adding its files. FOLDERS names the folders (below the current one)
# when a library is made of more than the current folder.
function(quorlen_library name)
  cmake_parse_arguments(ARG "" "" "LINK;QT;FOLDERS" ${ARGN})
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
function(quorlen_library_beside target library)
  add_dependencies(${target} ${library})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${library}>
            $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:${library}>
    VERBATIM)
endfunction()

# One test program per test file, each test case its own CTest entry so the
# whole suite runs in parallel.
function(quorlen_tests folder)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(_test ${_tests})
    get_filename_component(_stem ${_test} NAME_WE)
    set(_target ${folder}_${_stem})
    add_executable(${_target} ${_test})
    target_link_libraries(${_target} PRIVATE quorlen_test_support ${ARG_LINK} quorlen_test_main GTest::gtest GTest::gmock)
    gtest_discover_tests(${_target} DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()
