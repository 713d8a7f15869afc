# The data set's music modules (synthesised samples, composed patterns).
add_library(kobrix_modules STATIC
  ${CMAKE_CURRENT_LIST_DIR}/modules.cpp)
target_include_directories(kobrix_modules PUBLIC ${PROJECT_SOURCE_DIR})
if(OPENMPT_FOUND)
  target_link_libraries(kobrix_modules PUBLIC PkgConfig::OPENMPT)
endif()
