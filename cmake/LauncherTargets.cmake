# launcher_add_test(<name> LABEL <label> SOURCES <files...> LIBS <targets...>
#                   [OWN_DISPLAY] [WHOLE] [THREADED] [SERIAL <gtest filter>]
#                   [LOCK <resource>] [DEFINITIONS <definitions...>]
#                   [HELPERS <targets...>] [PROPERTIES <ctest properties...>])
# Builds one GoogleTest program and registers each of its tests with CTest
# under the given label. With OWN_DISPLAY each test runs on an X server of
# its own (launcher_on_own_display). With WHOLE the program is one CTest
# test instead: a suite whose cases share something costly to start (the
# browser engine), or a program of many short tests, where a process for
# each test costs more than the tests do (a sanitized process's start and
# its leak check at exit took about a third of a second on a loaded
# machine, the tests themselves a few milliseconds). A WHOLE program
# reports no skipped case to CTest, so the programs whose cases can skip
# (for want of a mount, a display) register each case. THREADED says that
# a test of the program starts a second thread in one of our processes (the
# test program or a program of ours it starts): its tests also carry the
# label "threaded", which the ThreadSanitizer build runs; a build with
# LAUNCHER_THREADED_TESTS_ONLY leaves the other programs out. Tests matched
# by SERIAL (those that measure a rate or a duration) run while no other
# test runs; tests with a LOCK run one at a time among those holding the
# same resource. DEFINITIONS are the program's compile definitions
# (typically the paths of the HELPERS, programs the tests start, which are
# built first); PROPERTIES are added to every test.
function(launcher_add_test name)
  cmake_parse_arguments(T "OWN_DISPLAY;WHOLE;THREADED" "LABEL;SERIAL;LOCK"
                        "SOURCES;LIBS;DEFINITIONS;HELPERS;PROPERTIES" ${ARGN})
  if(LAUNCHER_THREADED_TESTS_ONLY AND NOT T_THREADED)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  launcher_compile_test_in_batches(${name})
  launcher_use_test_headers(${name})
  if(T_THREADED)
    add_dependencies(threaded_tests ${name})
  endif()
  if(T_OWN_DISPLAY)
    launcher_on_own_display(${name})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(T_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_HELPERS)
    add_dependencies(${name} ${T_HELPERS})
  endif()
  set(properties LABELS ${T_LABEL} ${T_PROPERTIES})
  if(T_LOCK)
    list(APPEND properties RESOURCE_LOCK ${T_LOCK})
  endif()
  if(T_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${properties})
    launcher_test_extras(${name} ${T_LABEL} "${T_THREADED}" TESTS ${name})
  elseif(T_SERIAL)
    gtest_discover_tests(${name}
      TEST_FILTER "-${T_SERIAL}"
      TEST_LIST ${name}_TESTS
      PROPERTIES ${properties}
      DISCOVERY_TIMEOUT 60)
    launcher_test_extras(${name} ${T_LABEL} "${T_THREADED}" TEST_LIST ${name}_TESTS)
    gtest_discover_tests(${name}
      TEST_FILTER "${T_SERIAL}"
      TEST_LIST ${name}_SERIAL_TESTS
      PROPERTIES ${properties} RUN_SERIAL TRUE
      DISCOVERY_TIMEOUT 60)
    launcher_test_extras(${name} ${T_LABEL} "${T_THREADED}" TEST_LIST ${name}_SERIAL_TESTS)
  else()
    gtest_discover_tests(${name}
      TEST_LIST ${name}_TESTS
      PROPERTIES ${properties}
      DISCOVERY_TIMEOUT 60)
    launcher_test_extras(${name} ${T_LABEL} "${T_THREADED}" TEST_LIST ${name}_TESTS)
  endif()
endfunction()

# launcher_test_extras(<target> <label> <threaded> TESTS <names...> | TEST_LIST <variable>)
# The test properties that gtest_discover_tests cannot carry (a property of
# several values, or one that names the test). A threaded program's tests
# get the label "threaded" beside their own. In an AddressSanitizer build
# they run with the runtime's options set below. With LAUNCHER_THREAD_PROBE the
# tests run with the thread probe (tests/support/thread_probe.c) preloaded
# into every process they start: each of our programs that starts a thread
# is noted in the build tree's thread_probe.log under the test's name, which
# scripts/check_threaded.sh holds against the label. TESTS names tests
# registered already; TEST_LIST the variable in which gtest_discover_tests
# leaves the discovered names at test time, whose properties are then set
# from a file CTest reads after the discovered tests.
function(launcher_test_extras target label threaded)
  cmake_parse_arguments(P "" "TEST_LIST" "TESTS" ${ARGN})
  set(environment "")
  if("address" IN_LIST LAUNCHER_SANITIZE)
    # Clang 14's AddressSanitizer runtime misreads the dynamic thread-local
    # blocks of Debian 12's C library when it tracks them, and its leak check
    # at a process's exit then scans a range that is not memory and crashes.
    # Untracked, those blocks are still scanned as the heap memory they are.
    list(APPEND environment "ASAN_OPTIONS=string_append::intercept_tls_get_addr=0")
  endif()
  if(LAUNCHER_THREAD_PROBE)
    add_dependencies(${target} thread_probe)
    # A shared AddressSanitizer runtime (GCC's) wants to come first among the
    # loaded libraries; the probe comes before it and only forwards the call,
    # so that check is off.
    list(APPEND environment
      "LD_PRELOAD=path_list_prepend:$<TARGET_FILE:thread_probe>"
      "ASAN_OPTIONS=string_append::verify_asan_link_order=0"
      "LAUNCHER_THREAD_PROBE=set:${LAUNCHER_THREAD_PROBE_LOG}")
  endif()
  if(P_TESTS)
    foreach(test IN LISTS P_TESTS)
      if(threaded)
        set_tests_properties(${test} PROPERTIES LABELS "${label};threaded")
      endif()
      set(test_environment ${environment})
      if(LAUNCHER_THREAD_PROBE)
        list(APPEND test_environment "LAUNCHER_THREAD_PROBE_TEST=set:${test}")
      endif()
      if(test_environment)
        set_tests_properties(${test} PROPERTIES ENVIRONMENT_MODIFICATION "${test_environment}")
      endif()
    endforeach()
    return()
  endif()
  set(content "")
  if(threaded)
    string(APPEND content " LABELS \"${label};threaded\"")
  endif()
  if(LAUNCHER_THREAD_PROBE)
    list(APPEND environment "LAUNCHER_THREAD_PROBE_TEST=set:\${test}")
  endif()
  if(environment)
    string(APPEND content " ENVIRONMENT_MODIFICATION \"${environment}\"")
  endif()
  if(content STREQUAL "")
    return()
  endif()
  get_property(counter TARGET ${target} PROPERTY CTEST_DISCOVERED_TEST_COUNTER)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}[${counter}]_extras.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT "foreach(test IN LISTS ${P_TEST_LIST})
  set_tests_properties(\"\${test}\" PROPERTIES${content})
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# launcher_compile_test_in_batches(<target>)
# A test program's sources compile as one unit a LAUNCHER_TEST_BATCH_SIZE
# files at a time: gtest, gmock and the project's headers are then parsed
# once a batch instead of once a file. Batches never mix programs, so each
# file's helpers need only be distinct within its own program.
# The fixtures of a file live in its anonymous namespace; GCC's warning
# about a type with such a base in an included file is meant for headers,
# which many units include, while a batch includes each test file once.
function(launcher_compile_test_in_batches target)
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_BATCH_SIZE ${LAUNCHER_TEST_BATCH_SIZE})
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# launcher_use_test_headers(<target>)
# With LAUNCHER_TEST_PRECOMPILED_HEADERS the target compiles with the test
# programs' precompiled headers (tests/CMakeLists.txt). The compiler takes a
# precompiled header only where the unit's flags match those it was built
# with, and refuses it otherwise (-Winvalid-pch, an error here): every test
# program therefore compiles with -pthread, which defines _REENTRANT, and
# sees JsonCpp's headers.
function(launcher_use_test_headers target)
  if(NOT LAUNCHER_TEST_PRECOMPILED_HEADERS)
    return()
  endif()
  target_compile_options(${target} PRIVATE -pthread)
  target_include_directories(${target} SYSTEM PRIVATE ${TEST_JSONCPP_INCLUDE_DIRS})
  if(NOT target STREQUAL "test_precompiled_headers")
    target_precompile_headers(${target} REUSE_FROM test_precompiled_headers)
  endif()
endfunction()

# launcher_on_own_display(<target>)
# The target's tests run on a virtual X server of their own
# (tests/support/own_display.sh): tests that show windows, move the pointer
# or take the keyboard focus then run side by side without meeting each
# other. Call it before the target's tests are registered.
function(launcher_on_own_display target)
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/own_display.sh)
endfunction()

# launcher_add_bench(<name> SOURCES <files...> LIBS <targets...>)
function(launcher_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# launcher_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer target, built only by the fuzz preset; scripts/fuzz.sh runs each
# one for a bounded time, seeded from tests/fuzz/corpus/<name>/, which must exist.
function(launcher_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  # The seeds are found by the binary's name: a target whose folder is missing
  # or misnamed would start every run empty.
  if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
    message(FATAL_ERROR "fuzzer ${name} has no seed folder tests/fuzz/corpus/${name}/")
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
  add_dependencies(fuzzers ${name})
endfunction()

# launcher_add_folders(FOLDERS <folders...> [PLANNED <folders...>]
#                      [CHECK <parents...>] [ELSEWHERE <folders...>])
# Adds the source folders in the order given, relative to the current source
# folder. A folder without a CMakeLists.txt stops the configure: a missing or
# misspelt folder is never skipped in silence. Only a PLANNED folder (one of
# FOLDERS whose subsystem is not written yet) may be absent: it is added once
# it exists and named in the configure output while it does not. Every folder
# with a CMakeLists.txt directly inside one of the CHECK parents must be
# listed (or be one of the ELSEWHERE folders, added by other means), so a
# folder the list misnames stops the configure too.
function(launcher_add_folders)
  cmake_parse_arguments(A "" "" "FOLDERS;PLANNED;CHECK;ELSEWHERE" ${ARGN})
  set(listed ${A_FOLDERS} ${A_ELSEWHERE})
  foreach(parent IN LISTS A_CHECK)
    file(GLOB found RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/*/CMakeLists.txt)
    foreach(list_file IN LISTS found)
      get_filename_component(folder ${list_file} DIRECTORY)
      string(REGEX REPLACE "^\\./" "" folder "${folder}")
      if(NOT folder IN_LIST listed)
        message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${folder} has a CMakeLists.txt "
                            "but is not listed in ${CMAKE_CURRENT_LIST_FILE}")
      endif()
    endforeach()
  endforeach()
  foreach(folder IN LISTS A_FOLDERS)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${folder})
    elseif(folder IN_LIST A_PLANNED)
      message(STATUS "not built yet: ${CMAKE_CURRENT_SOURCE_DIR}/${folder} (planned, not present)")
    else()
      message(FATAL_ERROR "source folder ${CMAKE_CURRENT_SOURCE_DIR}/${folder} has no CMakeLists.txt")
    endif()
  endforeach()
endfunction()
