# zlib, libpng and libopenmpt for WebAssembly, compiled from Debian's own
# source packages (scripts/web unpacks them): the same code as the native build
# links, so traces, frame dumps and the music come out the same. libopenmpt is
# built without its optional decoders (compressed samples of other formats).

set(KOBRIX_WEB_SOURCES "" CACHE PATH "Where scripts/web unpacked Debian's zlib, libpng and libopenmpt sources")
file(GLOB zlib_dir LIST_DIRECTORIES true ${KOBRIX_WEB_SOURCES}/zlib-*)
file(GLOB png_dir LIST_DIRECTORIES true ${KOBRIX_WEB_SOURCES}/libpng1.6-*)
file(GLOB openmpt_dir LIST_DIRECTORIES true ${KOBRIX_WEB_SOURCES}/libopenmpt-*)
if(NOT zlib_dir OR NOT png_dir OR NOT openmpt_dir)
  message(FATAL_ERROR "no zlib, libpng and libopenmpt sources in KOBRIX_WEB_SOURCES='${KOBRIX_WEB_SOURCES}' "
                      "(scripts/web fetches them)")
endif()

set(zlib_files adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees
    uncompr zutil)
list(TRANSFORM zlib_files PREPEND ${zlib_dir}/)
list(TRANSFORM zlib_files APPEND .c)
add_library(kobrix_web_zlib STATIC ${zlib_files})
target_include_directories(kobrix_web_zlib SYSTEM PUBLIC ${zlib_dir})
target_compile_options(kobrix_web_zlib PRIVATE -w)
target_compile_definitions(kobrix_web_zlib PRIVATE HAVE_UNISTD_H HAVE_STDARG_H)
add_library(ZLIB::ZLIB ALIAS kobrix_web_zlib)

# libpng with its default configuration, as the package's own build makes it.
set(png_files png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio pngwrite
    pngwtran pngwutil)
list(TRANSFORM png_files PREPEND ${png_dir}/)
list(TRANSFORM png_files APPEND .c)
configure_file(${png_dir}/scripts/pnglibconf.h.prebuilt ${CMAKE_BINARY_DIR}/png/pnglibconf.h COPYONLY)
add_library(kobrix_web_png STATIC ${png_files})
target_include_directories(kobrix_web_png SYSTEM PUBLIC ${png_dir} ${CMAKE_BINARY_DIR}/png)
target_compile_options(kobrix_web_png PRIVATE -w)
target_link_libraries(kobrix_web_png PUBLIC kobrix_web_zlib)
add_library(PNG::PNG ALIAS kobrix_web_png)

# The library's own source list, read from its Makefile.am so it stays the package's.
file(STRINGS ${openmpt_dir}/Makefile.am am_lines REGEX "^MPT_FILES_(COMMON|SOUNDBASE|SOUNDLIB|SOUNDDSP|SRC_OPENMPT) \\+= .*\\.cpp$")
set(openmpt_files)
foreach(line ${am_lines})
  string(REGEX REPLACE "^.*\\+= " "" f "${line}")
  list(APPEND openmpt_files ${openmpt_dir}/${f})
endforeach()
foreach(f libopenmpt_c libopenmpt_cxx libopenmpt_ext_impl libopenmpt_impl)
  list(APPEND openmpt_files ${openmpt_dir}/libopenmpt/${f}.cpp)
endforeach()
add_library(kobrix_web_openmpt STATIC ${openmpt_files})
set_target_properties(kobrix_web_openmpt PROPERTIES CXX_STANDARD 17)
target_include_directories(kobrix_web_openmpt PRIVATE ${openmpt_dir}/build/svn_version ${openmpt_dir}/src
                           ${openmpt_dir}/common)
target_include_directories(kobrix_web_openmpt SYSTEM PUBLIC ${openmpt_dir})
target_compile_definitions(kobrix_web_openmpt PRIVATE LIBOPENMPT_BUILD)
target_compile_options(kobrix_web_openmpt PRIVATE -w)
add_library(PkgConfig::OPENMPT ALIAS kobrix_web_openmpt)
set(OPENMPT_FOUND TRUE)
