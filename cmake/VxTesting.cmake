# vx_add_test(NAME [SHARED_DISPLAY] [FULL_LEAK_STACKS] SOURCES... LIBS ...): one GoogleTest binary per folder,
# its cases registered with CTest. SHARED_DISPLAY: the cases put windows on the one display of the run, so they never run at the same
# time as other such cases.
# Builds without tests (VX_TESTS off, fuzzing builds) still define the target, outside the default build, so
# that folders can set its properties unconditionally.
include(GoogleTest)
enable_testing()

# In the sanitizer build every test runs with the leak suppressions of system libraries (lsan.supp). The
# accessibility bridge, whose bus connection GTK keeps for the life of the process, is left out by the
# runner (NO_AT_BRIDGE=1, as ./run test sets it). Tests marked FULL_LEAK_STACKS record whole allocation
# stacks (several times slower), so that a suppression can name the library code that took the memory
# rather than GLib's allocator, which every GLib user shares: those that start GStreamer, whose start
# leaves a block of GLib's behind.
set(VX_TEST_ENVIRONMENT)
set(VX_TEST_ENVIRONMENT_FULL_STACKS)
if(VX_SANITIZE)
  set(_lsan "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0")
  set(VX_TEST_ENVIRONMENT "${_lsan}")
  set(VX_TEST_ENVIRONMENT_FULL_STACKS "${_lsan}:fast_unwind_on_malloc=0")
endif()

function(vx_add_test name)
  cmake_parse_arguments(ARG "SHARED_DISPLAY;FULL_LEAK_STACKS" "" "SOURCES;LIBS" ${ARGN})
  if(VX_TESTS AND NOT VX_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(VX_TESTS AND NOT VX_FUZZ)
    set(lock)
    if(ARG_SHARED_DISPLAY)
      set(lock RESOURCE_LOCK shared_display)
    endif()
    set(environment "${VX_TEST_ENVIRONMENT}")
    if(ARG_FULL_LEAK_STACKS)
      set(environment "${VX_TEST_ENVIRONMENT_FULL_STACKS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 ${lock} ENVIRONMENT "${environment}")
  endif()
endfunction()
