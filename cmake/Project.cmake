# Shared build rules of the kit.

# A compiler cache and a fast linker where the machine has them (./dev installs
# both): ccache, and mold for every link.
find_program(QN_CCACHE ccache)
if(QN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${QN_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QN_CCACHE})
endif()
find_program(QN_MOLD mold)
if(QN_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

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

# The fuzz build: everything instrumented for libFuzzer, with ASan and UBSan;
# the fuzz targets link libFuzzer itself (fuzz/CMakeLists.txt).
if(QN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT QN_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QN_FUZZ needs clang and no QN_SANITIZE")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
