# The thread-sanitizer build (make test-tsan, folder build-tsan): every target
# compiled and linked with ThreadSanitizer, and one test program of its own
# holding the tests of the server's request loop, window and stop, the code
# where the window's thread and the work's thread meet. `make test-tsan`
# builds only that program and what its tests start. Qt and the other system
# libraries are not built with it: tests/tsan/ says what that costs.
option(QUORLEN_TSAN "Build with ThreadSanitizer" OFF)

if(QUORLEN_TSAN)
  if(QUORLEN_SANITIZE)
    message(FATAL_ERROR "QUORLEN_TSAN and QUORLEN_SANITIZE exclude each other: a build folder for each")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The test files run under ThreadSanitizer, by the folder whose program they
# belong to: the one place that names them. Those of tests/server_shell; the
# link programs' ends (tests/linkservers/support), whose threads meet the
# exit's release.
set(QUORLEN_TSAN_TESTS_server_shell
  monitor_core_test monitor_menus_test stop_e2e_test service_stop_test
  window_during_call_e2e_test window_commands_e2e_test ip_listener_test work_thread_test)
set(QUORLEN_TSAN_TESTS_linkservers_support program_threads_end_test)

# In the thread-sanitizer build, the program <folder>_tsan_tests of the
# folder's files above (built from the same objects as the folder's own
# program), its tests named tsan.<suite>.<case> and labelled `tsan`.
function(quorlen_tsan_tests folder)
  if(NOT QUORLEN_TSAN)
    return()
  endif()
  set(_files)
  foreach(_stem ${QUORLEN_TSAN_TESTS_${folder}})
    list(APPEND _files ${folder}_${_stem})
  endforeach()
  set(_program ${folder}_tsan_tests)
  add_executable(${_program})
  target_link_libraries(${_program} PRIVATE ${_files} quorlen_test_main)
  gtest_discover_tests(${_program} DISCOVERY_TIMEOUT 60 TEST_PREFIX tsan.)
  quorlen_label_tests_matching(${_program} "^tsan[.]" tsan)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL quorlen_group_dependencies ${_program} ${_files})")
endfunction()
