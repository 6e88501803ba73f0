# Each source folder is one library built from the sources it holds, so adding
# a unit is adding its files.
function(quorlen_library name)
  cmake_parse_arguments(ARG "" "" "LINK;QT" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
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
