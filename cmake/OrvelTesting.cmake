# Test helpers shared by every subsystem's tests.
#
# orvel_add_gtest(NAME <target> SOURCES <files...> LIBS <libs...> [PORTABLE])
#   Native builds: a GoogleTest executable whose cases ctest discovers one by one.
#   Windows cross builds: only PORTABLE tests (the class library's) are built; ctest
#   runs each executable under Wine through scripts/wine-gtest.sh, which demands
#   GoogleTest's summary line so that a program that silently exits 0 fails.

set(ORVEL_TEST_DATA_DIR ${CMAKE_SOURCE_DIR}/tests/data)

if(ORVEL_TESTS)
  if(WIN32)
    if(NOT TARGET gtest)
      set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    endif()
  else()
    find_package(GTest REQUIRED)
    include(GoogleTest)
  endif()
endif()

function(orvel_add_gtest)
  cmake_parse_arguments(T "PORTABLE" "NAME" "SOURCES;LIBS" ${ARGN})
  if(WIN32 AND NOT T_PORTABLE)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_compile_definitions(${T_NAME} PRIVATE ORVEL_TEST_DATA_DIR="${ORVEL_TEST_DATA_DIR}")
  if(WIN32)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gtest gmock gtest_main)
    add_test(NAME ${T_NAME}
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-gtest.sh $<TARGET_FILE:${T_NAME}>)
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 900)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# orvel_add_static_check(NAME <name> READS <target...> COMMAND <command...>)
#   A check of a Windows build that runs nothing under Wine (imports, sizes).
#   It carries the label "static": on a machine that cannot execute 32-bit
#   code, scripts/test.sh runs only these for the i686 build, and builds only
#   the programs they read (target orvel_static_check_inputs).
function(orvel_add_static_check)
  cmake_parse_arguments(C "" "NAME" "READS;COMMAND" ${ARGN})
  add_test(NAME ${C_NAME} COMMAND ${C_COMMAND})
  set_tests_properties(${C_NAME} PROPERTIES LABELS static)
  if(NOT TARGET orvel_static_check_inputs)
    add_custom_target(orvel_static_check_inputs)
  endif()
  add_dependencies(orvel_static_check_inputs ${C_READS})
endfunction()
