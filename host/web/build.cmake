# The WebAssembly build (scripts/web runs it through emcmake): the show's
# layers and the hosts' common library from their own lists, the page's host,
# and the headless program for Node.js that the tests compare with the native
# one. The window host has no SDL here and stays out.

# The show throws ProgramExit through its waits: C++ exceptions on.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# Clang finds constants that only document a layout; the native compiler does not complain.
add_compile_options(-Wno-unused-const-variable)

include(${CMAKE_CURRENT_LIST_DIR}/libraries.cmake)

include(${PROJECT_SOURCE_DIR}/cmake/caption_generator.cmake)

add_subdirectory(display)
add_subdirectory(assets)
add_subdirectory(caption)
add_subdirectory(show)
add_subdirectory(host)

# Whole-program options of both: the memory grows with the data set.
set(web_link -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576)

# host/'s program, headless under Node.js on the machine's own files.
set_target_properties(kobrix PROPERTIES OUTPUT_NAME kobrix-node)
target_link_options(kobrix PRIVATE ${web_link} -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
                    -sWASM_ASYNC_COMPILATION=0)

# The page's program: no main; the page starts runs through kobrix_web_run, and
# the waits return to the browser (Asyncify) instead of blocking it.
add_executable(kobrix_page host/web/main.cpp host/web/host.cpp host/web/keys.cpp host/web/music.cpp
               host/web/pacing.cpp)
set_target_properties(kobrix_page PROPERTIES OUTPUT_NAME kobrix RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/page)
target_link_libraries(kobrix_page PRIVATE kobrix_live kobrix_music)
target_link_options(kobrix_page PRIVATE ${web_link} -sENVIRONMENT=web -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  --no-entry -sEXIT_RUNTIME=0 -sEXPORTED_RUNTIME_METHODS=FS
  "-sEXPORTED_FUNCTIONS=_kobrix_web_run,_kobrix_web_key,_kobrix_web_tap_row,_kobrix_web_answer_row,_kobrix_web_tap,_kobrix_web_paused,_kobrix_web_set_paused,_kobrix_web_stop,_kobrix_web_pacing_show,_kobrix_web_pacing_drawn,_kobrix_web_pacing_repaint,_kobrix_web_pacing_text,_malloc,_free"
  # The music library never waits nor calls back into what does: left as it
  # is, Asyncify would instrument its every virtual call, a fifth of the
  # program's size and of what the browser compiles as the report starts.
  "-sASYNCIFY_REMOVE=OpenMPT::*,*.OpenMPT::*,openmpt::*,mpt::*,*.mpt::*")
