# The ring queue template, its scoped lock and the DMA request record (header only).
add_library(qn_engine_queue INTERFACE)
target_link_libraries(qn_engine_queue INTERFACE qn_os)
