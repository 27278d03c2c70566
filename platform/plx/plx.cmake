# The bridge driver interface, served by the simulated card.
add_library(qn_plx STATIC ${CMAKE_CURRENT_LIST_DIR}/plx.cpp)
qn_target_warnings(qn_plx)
target_link_libraries(qn_plx PUBLIC qn_cardsim qn_os)
