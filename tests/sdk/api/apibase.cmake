# Tests of the SDK base helpers: named card mutexes, log writer, memory helpers.
qn_add_gtest(apibase_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mem_ops_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/log_writer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/global_vars_test.cpp
  LIBS qn_apibase qn_test_support)

add_executable(api_mutex_probe ${CMAKE_CURRENT_LIST_DIR}/mutex_probe.cpp)
qn_target_warnings(api_mutex_probe)
target_link_libraries(api_mutex_probe PRIVATE qn_apibase)

qn_add_gtest(apibase_threads_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_writer_threads_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/global_vars_process_test.cpp
  LIBS qn_apibase qn_test_support
  LABELS threads)
add_dependencies(apibase_threads_test api_mutex_probe)
target_compile_definitions(apibase_threads_test PRIVATE QN_API_MUTEX_PROBE="$<TARGET_FILE:api_mutex_probe>")
