# Target helpers: every folder's CMakeLists.txt declares its targets with these,
# naming each source file and each dependency explicitly.
#
#   qn_add_library(name [STATIC|SHARED|OBJECT|INTERFACE|MODULE]
#                  SOURCES file...          sources, relative to this folder
#                  [DEPS target...]         linked PUBLIC (part of the interface)
#                  [PRIVATE_DEPS target...] linked PRIVATE
#                  [SYSTEM_LIBS lib...]     plain system libraries (dl, rt, ...)
#                  [NO_WARNINGS])           code that is not ours
#   qn_add_executable(name SOURCES file... [DEPS target...] [SYSTEM_LIBS lib...])
#   qn_add_test(name SOURCES file... [DEPS target...] [SYSTEM_LIBS lib...]
#               [LABELS label...] [TIMEOUT seconds]
#               [NEEDS target...]        targets the test runs (helper binaries,
#                                        libraries it loads): built before it
#               [DEFINES name=value...]  compile definitions of the test, e.g.
#                                        the path of a helper binary:
#                                        HELPER="$<TARGET_FILE:helper>"
#               [ENVIRONMENT name=value]) one variable set for each test case
#
# A GoogleTest executable becomes one CTest test per test case. The label
# "threads" marks tests that exercise threads, shared memory or processes (the
# ThreadSanitizer pass runs those).
#
# Every name in DEPS must be a target of this build or an imported target; a
# name that is neither fails the configure step. Targets of this build are
# checked once every folder has been read, so the order of the folders does not
# matter; imported targets (Package::Name) at once, in the folder that names
# them, since a package found in a folder is seen only there.

set_property(GLOBAL PROPERTY QN_DECLARED_DEPS "")

# The tests labelled threads with what they run: all the thread checker's pass
# builds (`./dev test --tsan`).
add_custom_target(qn_tests_threads)

function(_qn_record_deps owner)
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "::")
      if(NOT TARGET "${dep}")
        message(FATAL_ERROR "${owner} depends on '${dep}', which is no imported target here (${CMAKE_CURRENT_LIST_FILE})")
      endif()
    else()
      set_property(GLOBAL APPEND PROPERTY QN_DECLARED_DEPS "${owner}|${dep}|${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
endfunction()

function(_qn_check_declared_deps)
  get_property(records GLOBAL PROPERTY QN_DECLARED_DEPS)
  set(bad "")
  foreach(record IN LISTS records)
    string(REPLACE "|" ";" parts "${record}")
    list(GET parts 0 owner)
    list(GET parts 1 dep)
    list(GET parts 2 file)
    if(NOT TARGET "${dep}")
      string(APPEND bad "\n  ${owner} depends on '${dep}', which is no target (${file})")
    endif()
  endforeach()
  if(bad)
    message(FATAL_ERROR "Unknown dependencies:${bad}")
  endif()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _qn_check_declared_deps)

# Our warning set on a target of our own code.
function(qn_target_warnings target)
  target_compile_options(${target} PRIVATE ${QN_WARNINGS})
endfunction()

function(qn_add_library name)
  cmake_parse_arguments(L "STATIC;SHARED;OBJECT;INTERFACE;MODULE;NO_WARNINGS" ""
    "SOURCES;DEPS;PRIVATE_DEPS;SYSTEM_LIBS" ${ARGN})
  if(L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qn_add_library(${name}): unknown arguments ${L_UNPARSED_ARGUMENTS}")
  endif()
  set(kind STATIC)
  foreach(k SHARED OBJECT INTERFACE MODULE)
    if(L_${k})
      set(kind ${k})
    endif()
  endforeach()
  if(kind STREQUAL "INTERFACE")
    add_library(${name} INTERFACE ${L_SOURCES})
    target_link_libraries(${name} INTERFACE ${L_DEPS} ${L_SYSTEM_LIBS})
  else()
    if(NOT L_SOURCES)
      message(FATAL_ERROR "qn_add_library(${name}): no SOURCES")
    endif()
    add_library(${name} ${kind} ${L_SOURCES})
    target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS} ${L_SYSTEM_LIBS})
    if(NOT L_NO_WARNINGS)
      qn_target_warnings(${name})
    endif()
  endif()
  _qn_record_deps(${name} ${L_DEPS} ${L_PRIVATE_DEPS})
endfunction()

# qn_path_definitions(target PRIVATE|PUBLIC NAME="value"...)
#   String macros whose values are paths of this build or checkout (helper
#   programs, modules, folders). As -D options with the paths they would differ
#   in every clone and make each of the target's objects miss the compiler
#   cache. Instead each value is a char array (defined in one generated source,
#   the library qn_build_paths, whose object alone differs between clones), and
#   NAME is defined to name it: a const char* where it was a string literal (it
#   cannot be joined to another literal). The arrays are declared in one
#   generated header, qn_build_paths.h, which the tests' precompiled header
#   holds and every source of another target includes first.
set(QN_BUILD_PATHS_HEADER "${CMAKE_BINARY_DIR}/qn_build_paths.h")
set(QN_BUILD_PATHS_SOURCE "${CMAKE_BINARY_DIR}/qn_build_paths.c")
set_property(GLOBAL PROPERTY QN_BUILD_PATHS_DECLARED "")
set_property(GLOBAL PROPERTY QN_BUILD_PATHS_DEFINED "")
add_library(qn_build_paths STATIC "${QN_BUILD_PATHS_SOURCE}")
set_source_files_properties("${QN_BUILD_PATHS_SOURCE}" PROPERTIES GENERATED ON)

function(qn_path_definitions target scope)
  string(MAKE_C_IDENTIFIER "${target}" id)
  foreach(def IN LISTS ARGN)
    if(NOT def MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(\".*\")$")
      message(FATAL_ERROR "qn_path_definitions(${target}): '${def}' is no NAME=\"value\"")
    endif()
    set(symbol "qn_path_${id}_${CMAKE_MATCH_1}")
    set_property(GLOBAL APPEND PROPERTY QN_BUILD_PATHS_DECLARED "QN_EXTERN_C const char ${symbol}[]\;")
    set_property(GLOBAL APPEND PROPERTY QN_BUILD_PATHS_DEFINED "const char ${symbol}[] = ${CMAKE_MATCH_2}\;")
    target_compile_definitions(${target} ${scope} "${CMAKE_MATCH_1}=${symbol}")
  endforeach()
  target_link_libraries(${target} ${scope} qn_build_paths)
  get_target_property(pch ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(NOT pch)
    target_compile_options(${target} ${scope} "SHELL:-include ${QN_BUILD_PATHS_HEADER}")
  endif()
endfunction()

function(_qn_write_build_paths)
  get_property(declared GLOBAL PROPERTY QN_BUILD_PATHS_DECLARED)
  get_property(defined GLOBAL PROPERTY QN_BUILD_PATHS_DEFINED)
  list(JOIN declared "\n" declared)
  list(JOIN defined "\n" defined)
  set(linkage "#ifdef __cplusplus\n#define QN_EXTERN_C extern \"C\"\n#else\n#define QN_EXTERN_C extern\n#endif\n")
  file(GENERATE OUTPUT "${QN_BUILD_PATHS_HEADER}" CONTENT
    "// Generated: the paths of this build that its programs are given (qn_path_definitions).\n#pragma once\n${linkage}${declared}\n")
  file(GENERATE OUTPUT "${QN_BUILD_PATHS_SOURCE}" CONTENT
    "// Generated: the paths of this build that its programs are given (qn_path_definitions).\n#include \"qn_build_paths.h\"\n${defined}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _qn_write_build_paths)

function(qn_add_executable name)
  cmake_parse_arguments(E "" "" "SOURCES;DEPS;SYSTEM_LIBS" ${ARGN})
  if(E_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qn_add_executable(${name}): unknown arguments ${E_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${E_SOURCES})
  qn_target_warnings(${name})
  target_link_libraries(${name} PRIVATE ${E_DEPS} ${E_SYSTEM_LIBS})
  _qn_record_deps(${name} ${E_DEPS})
endfunction()

function(qn_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;ENVIRONMENT" "SOURCES;DEPS;SYSTEM_LIBS;LABELS;NEEDS;DEFINES" ${ARGN})
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qn_add_test(${name}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${T_SOURCES})
  qn_target_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_DEPS} ${T_SYSTEM_LIBS}
    GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # One precompiled header (GoogleTest, GoogleMock and the build's paths) for
  # every test, made once (tests/support); the tests are compiled as position
  # independent code like the toolkit's users, so that their flags are its own.
  # (g++ 12 then reports `std::string(...) + "text"` as out of bounds in a few
  # places, a false alarm of its inlined string code: append() says the same.)
  target_compile_options(${name} PRIVATE -fPIC)
  target_precompile_headers(${name} REUSE_FROM qn_test_pch)
  foreach(source IN LISTS T_SOURCES)
    if(source MATCHES "\\.c$")
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  _qn_record_deps(${name} ${T_DEPS} ${T_NEEDS})
  if(T_NEEDS)
    add_dependencies(${name} ${T_NEEDS})
  endif()
  if("threads" IN_LIST T_LABELS)
    add_dependencies(qn_tests_threads ${name})
  endif()
  if(T_DEFINES)
    set(strings "")
    set(others "")
    foreach(def IN LISTS T_DEFINES)
      if(def MATCHES "^[A-Za-z_][A-Za-z0-9_]*=\"")
        list(APPEND strings "${def}")
      else()
        list(APPEND others "${def}")
      endif()
    endforeach()
    if(strings)
      qn_path_definitions(${name} PRIVATE ${strings})
    endif()
    if(others)
      target_compile_definitions(${name} PRIVATE ${others})
    endif()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  # A test without a registry of its own (tests/support/TempRegistry.h) writes
  # to one under the build folder, never to the user's.
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/test-config/quarnel")
  set(env "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config")
  if(T_ENVIRONMENT)
    list(APPEND env ${T_ENVIRONMENT})
  endif()
  list(APPEND props ENVIRONMENT "${env}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
