# ruzid.dll: its exports come from the module-definition file alone, its C++
# run-time is linked in (so it needs only system DLLs), and it ships two
# import libraries made from that same file:
#   libruzid.dll.a  for the mingw linker (binutils' dlltool)
#   ruzid.lib       for Microsoft's linker (llvm-dlltool, short import format)
# Both are made from a copy of the .def with the stdcall entries decorated
# (DDESUB@4, DDECB01@32, ...) and --kill-at, so that a program compiled
# against the public headers, whose stdcall calls carry the decoration, links
# to the undecorated exports.
function(ruzid_windows_dll target def_file)
  target_sources(${target} PRIVATE ${def_file})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ruzid IMPORT_PREFIX "lib"
    IMPORT_SUFFIX ".dll.a")
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
    -Wl,--enable-stdcall-fixup)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${def_file})

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
  file(READ ${def_file} def_text)
  string(REGEX REPLACE "([A-Za-z0-9_]+)=[A-Za-z0-9_]+(@[0-9]+)" "\\1\\2" import_def "${def_text}")
  set(import_def_file ${CMAKE_CURRENT_BINARY_DIR}/ruzid_import.def)
  file(WRITE ${import_def_file} "${import_def}")

  find_program(RUZID_DLLTOOL NAMES ${CMAKE_DLLTOOL} i686-w64-mingw32-dlltool REQUIRED)
  find_program(RUZID_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  set(msvc_import_lib ${CMAKE_CURRENT_BINARY_DIR}/ruzid.lib)
  # dlltool names the import library's symbols and members after the file
  # name it is given (__head_<name>), so it gets the bare name, from the
  # folder it is written to: no build path in the library, nor in what
  # links it.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${RUZID_DLLTOOL} --kill-at -d ${import_def_file} -D ruzid.dll
      -l $<TARGET_LINKER_FILE_NAME:${target}>
    COMMAND ${RUZID_LLVM_DLLTOOL} -m i386 -k -d ${import_def_file} -D ruzid.dll
      -l ${msvc_import_lib}
    BYPRODUCTS ${msvc_import_lib}
    WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:${target}>
    VERBATIM)
  set_property(TARGET ${target} PROPERTY RUZID_MSVC_IMPORT_LIB ${msvc_import_lib})
endfunction()
