# The same bytes from the same commit in any directory: the file names the
# compiler writes into the programs (__FILE__ in the bundled libraries'
# assertions, debug information) are relative to the tree. Debug builds keep
# the full paths for their debuggers and the sanitizers' reports.
foreach(dir IN ITEMS ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${dir}/=>)
endforeach()
