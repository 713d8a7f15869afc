# The data set's music modules (synthesised samples, composed patterns).
add_library(kobrix_modules STATIC
  ${CMAKE_CURRENT_LIST_DIR}/modules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module_score.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module_songs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module_synth.cpp)
target_include_directories(kobrix_modules PUBLIC ${PROJECT_SOURCE_DIR})
if(OPENMPT_FOUND)
  target_link_libraries(kobrix_modules PUBLIC PkgConfig::OPENMPT)
  target_compile_definitions(kobrix_modules PRIVATE KOBRIX_HAVE_OPENMPT)
endif()
