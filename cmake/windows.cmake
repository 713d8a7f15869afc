# The Windows build (scripts/windows cross-builds it with cmake/mingw-w64.cmake):
# the programs only, with zlib, libpng and libopenmpt compiled from Debian's
# source packages as the web build does, and SDL2 built from its source package
# into KOBRIX_WINDOWS_PREFIX. Everything links statically.

# No link time in the programs' headers: two builds of one commit are the same bytes.
add_link_options(-Wl,--no-insert-timestamp)

include(${PROJECT_SOURCE_DIR}/host/web/libraries.cmake)
target_link_libraries(kobrix_web_openmpt PRIVATE ole32 rpcrt4 winmm)

set(KOBRIX_WINDOWS_PREFIX "" CACHE PATH "Where scripts/windows installed SDL2")
find_package(SDL2 CONFIG REQUIRED PATHS ${KOBRIX_WINDOWS_PREFIX} NO_DEFAULT_PATH)
add_library(kobrix_windows_sdl2 INTERFACE)
target_link_libraries(kobrix_windows_sdl2 INTERFACE SDL2::SDL2-static)
add_library(PkgConfig::SDL2 ALIAS kobrix_windows_sdl2)
set(SDL2_FOUND TRUE)

# FFmpeg's libraries with only what the capture uses, and x264, when
# scripts/windows built them: then kobrix-capture.exe is built too.
option(KOBRIX_CAPTURE "Build the video capture when FFmpeg's libraries are there" ON)
if(KOBRIX_CAPTURE AND EXISTS ${KOBRIX_WINDOWS_PREFIX}/lib/pkgconfig/libavformat.pc)
  find_package(PkgConfig REQUIRED)
  set(ENV{PKG_CONFIG_LIBDIR} ${KOBRIX_WINDOWS_PREFIX}/lib/pkgconfig)
  pkg_check_modules(LIBAV REQUIRED libavformat libavcodec libswscale libavutil)
  add_library(kobrix_windows_libav INTERFACE)
  target_include_directories(kobrix_windows_libav SYSTEM INTERFACE ${LIBAV_STATIC_INCLUDE_DIRS})
  target_link_directories(kobrix_windows_libav INTERFACE ${LIBAV_STATIC_LIBRARY_DIRS})
  target_link_libraries(kobrix_windows_libav INTERFACE ${LIBAV_STATIC_LIBRARIES})
  add_library(PkgConfig::LIBAV ALIAS kobrix_windows_libav)
endif()

include(${PROJECT_SOURCE_DIR}/cmake/caption_generator.cmake)

add_subdirectory(display)
add_subdirectory(assets)
add_subdirectory(caption)
add_subdirectory(show)
add_subdirectory(host)
add_subdirectory(tools)

# Each program's icon (scripts/windows makes it from dist/kobrix.svg) and its
# version, as Explorer shows them; and its manifest (dist/windows/kobrix.manifest.in).
set(KOBRIX_WINDOWS_ICON "" CACHE FILEPATH "The programs' icon (.ico)")
foreach(program kobrix kobrix-data kobrix-capture)
  if(TARGET ${program})
    set(KOBRIX_RC_FILE ${program}.exe)
    string(REPLACE "-" "." KOBRIX_RC_NAME ${program})
    if(program STREQUAL kobrix)
      set(KOBRIX_RC_DESCRIPTION "The FaXoN'94 KOBRIXXeN party report")
    elseif(program STREQUAL kobrix-data)
      set(KOBRIX_RC_DESCRIPTION "kobrix's data toolkit")
    else()
      set(KOBRIX_RC_DESCRIPTION "kobrix's video capture")
    endif()
    if(EXISTS "${KOBRIX_WINDOWS_ICON}")
      configure_file(${PROJECT_SOURCE_DIR}/dist/windows/kobrix.rc.in ${CMAKE_BINARY_DIR}/${program}.rc @ONLY)
      target_sources(${program} PRIVATE ${CMAKE_BINARY_DIR}/${program}.rc)
      # windres's inputs are not scanned: a new icon must rebuild the resources.
      set_source_files_properties(${CMAKE_BINARY_DIR}/${program}.rc TARGET_DIRECTORY ${program} PROPERTIES OBJECT_DEPENDS ${KOBRIX_WINDOWS_ICON})
    endif()
    # Resource 1 of type 24 (RT_MANIFEST): the one Windows reads when it starts the program.
    configure_file(${PROJECT_SOURCE_DIR}/dist/windows/kobrix.manifest.in ${CMAKE_BINARY_DIR}/${program}.manifest @ONLY)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${program}-manifest.rc
         CONTENT "1 24 \"${CMAKE_BINARY_DIR}/${program}.manifest\"\n")
    set_source_files_properties(${CMAKE_BINARY_DIR}/${program}-manifest.rc TARGET_DIRECTORY ${program} PROPERTIES
      OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/${program}.manifest)
    target_sources(${program} PRIVATE ${CMAKE_BINARY_DIR}/${program}-manifest.rc)
  endif()
endforeach()
