# What ships must not depend on where the checkout and the build lie, so that
# the same commit gives the same archives from any folder:
#   - the file names the compilers record (__FILE__, debug information) name
#     the sources from the checkout's top (./) and the build's files from
#     build/, in every build but Debug, where a debugger wants them whole;
#   - the GNU build id of an ELF file is a hash of its content, whatever the
#     linker's default;
#   - the RPATH a target carries inside the build tree is relative to it
#     ($ORIGIN/...), so that the room kept for the installed RPATH, and with
#     it the size of .dynstr, is the same in every build folder.
# The import library's names and the stripping of what is installed are set
# where those are made (windows_dll.cmake, packaging.cmake).

# The last map that matches wins, so the build folder, which may lie inside
# the checkout, comes after it.
set(RUZID_PREFIX_MAPS -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
add_compile_options(
  "$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<CONFIG:Debug>>>:${RUZID_PREFIX_MAPS}>")

if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  add_link_options(LINKER:--build-id=sha1)
endif()

set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
