# Shared build rules of the kit.

# Warnings as errors on our own code; strict floating point everywhere.
set(QN_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)
add_compile_options(-ffp-contract=off -fno-fast-math)

if(QN_SANITIZE STREQUAL "asan")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QN_SANITIZE STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QN_SANITIZE must be empty, asan or tsan")
endif()

# Adds every listed folder (relative to the current source dir) that holds a
# CMakeLists.txt; a folder name may also be a parent whose children are added.
function(qn_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Adds every immediate child folder of the current source dir with a CMakeLists.txt.
function(qn_add_child_directories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# qn_target_warnings(target): our warning set on a target of our own code.
function(qn_target_warnings target)
  target_compile_options(${target} PRIVATE ${QN_WARNINGS})
endfunction()

# qn_add_gtest(name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# One GoogleTest executable; each test case becomes one CTest test.
# Label "threads" marks tests that exercise threads, shared memory or processes
# (the ThreadSanitizer pass runs those).
function(qn_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qn_target_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# Includes every *.cmake fragment of the current source dir (sorted), so that
# several components can share a folder, each with a fragment of its own.
macro(qn_include_fragments)
  file(GLOB _qn_fragments CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cmake")
  list(SORT _qn_fragments)
  foreach(_qn_fragment IN LISTS _qn_fragments)
    include(${_qn_fragment})
  endforeach()
endmacro()
