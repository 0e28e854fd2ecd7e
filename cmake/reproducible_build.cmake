# What ships must not depend on where the checkout and the build lie, so that
# the same commit gives the same archives from any folder:
#   - the file names the compilers record (__FILE__, debug information) name
#     the sources from the checkout's top (./) and the build's files from
#     build/, in every build but Debug, where a debugger wants them whole;
#   - the RPATH a target carries inside the build tree is relative to it
#     ($ORIGIN/...), so that the room kept for the installed RPATH, and with
#     it the size of .dynstr and the GNU build id (a hash of the content), is
#     the same in every build folder.
# The import library's names and the stripping of what is installed are set
# where those are made (windows_dll.cmake, packaging.cmake).

# The last map that matches wins, so the build folder, which may lie inside
# the checkout, comes after it.
set(RUZID_PREFIX_MAPS -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
add_compile_options(
  "$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<CONFIG:Debug>>>:${RUZID_PREFIX_MAPS}>")

set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
