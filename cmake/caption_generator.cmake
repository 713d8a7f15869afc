# A cross build (the web page, Windows) cannot run the programs it compiles:
# the caption table comes from the native build's generator, named here.
set(KOBRIX_CAPTION_GENERATOR "" CACHE FILEPATH "The native build's kobrix_caption_text")
if(NOT EXISTS "${KOBRIX_CAPTION_GENERATOR}")
  message(FATAL_ERROR "KOBRIX_CAPTION_GENERATOR='${KOBRIX_CAPTION_GENERATOR}' is no native caption generator")
endif()
add_executable(kobrix_caption_text IMPORTED)
set_target_properties(kobrix_caption_text PROPERTIES IMPORTED_LOCATION ${KOBRIX_CAPTION_GENERATOR})
