# zlib and libopenmpt for WebAssembly, compiled from Debian's own source
# packages (scripts/web unpacks them): the same code as the native build links,
# so the music renders the same. Only the parts the show uses are built:
# libopenmpt without its optional decoders (compressed samples in other formats).

set(KOBRIX_WEB_SOURCES "" CACHE PATH "Where scripts/web unpacked Debian's zlib and libopenmpt sources")
file(GLOB zlib_dir LIST_DIRECTORIES true ${KOBRIX_WEB_SOURCES}/zlib-*)
file(GLOB openmpt_dir LIST_DIRECTORIES true ${KOBRIX_WEB_SOURCES}/libopenmpt-*)
if(NOT zlib_dir OR NOT openmpt_dir)
  message(FATAL_ERROR "no zlib and libopenmpt sources in KOBRIX_WEB_SOURCES='${KOBRIX_WEB_SOURCES}' (scripts/web fetches them)")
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
