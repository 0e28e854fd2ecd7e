# What `cmake --install` puts where, the CMake package and the pkg-config
# file of the native build, and the archive `./run dist` makes with CPack:
#   native  include/ruzid, lib/libruzid.so.1 and lib/libddeml.so.1 (with
#           their links), lib/cmake/ruzid, lib/pkgconfig/ruzid.pc,
#           bin/formhost (finding the libraries in ../lib), share/doc/ruzid
#   win32   bin/ruzid.dll, bin/formhost.exe, bin/ruzidwatch.dll (the hooks of
#           formhost watch), include/ruzid,
#           lib/libruzid.dll.a (mingw), lib/ruzid.lib (Microsoft's linker),
#           share/doc/ruzid
# Both binaries of the win32 build link their run-times statically, so the
# archive needs no other DLL.
set(RUZID_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/ruzid)
set(RUZID_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ruzid)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ruzid DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${RUZID_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${RUZID_DOC_DIR}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${RUZID_DOC_DIR}/examples)

if(RUZID_PLATFORM_WINDOWS)
  install(TARGETS ruzid RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES $<TARGET_PROPERTY:ruzid,RUZID_MSVC_IMPORT_LIB>
    DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(TARGETS formhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS ruzidwatch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(RUZID_PACKAGE_SYSTEM win32)
  set(CPACK_GENERATOR ZIP)
else()
  set_target_properties(formhost PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS ruzid ddeml EXPORT ruzidTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(TARGETS formhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # find_package(ruzid 1.0 CONFIG): ruzid::ruzid and ruzid::ddeml.
  include(CMakePackageConfigHelpers)
  install(EXPORT ruzidTargets NAMESPACE ruzid:: DESTINATION ${RUZID_CMAKE_DIR})
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ruzidConfig.cmake.in
    ${PROJECT_BINARY_DIR}/ruzidConfig.cmake INSTALL_DESTINATION ${RUZID_CMAKE_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/ruzidConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/ruzidConfig.cmake
    ${PROJECT_BINARY_DIR}/ruzidConfigVersion.cmake DESTINATION ${RUZID_CMAKE_DIR})

  # pkg-config: paths relative to the .pc file, so that an unpacked archive
  # works wherever it lies.
  file(RELATIVE_PATH RUZID_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" RUZID_PC_TO_PREFIX "${RUZID_PC_TO_PREFIX}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/ruzid.pc.in ${PROJECT_BINARY_DIR}/ruzid.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/ruzid.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" RUZID_PACKAGE_SYSTEM)
  set(CPACK_GENERATOR TGZ)
endif()

# The archive: one top folder named like it, holding the install tree and a
# README.txt (which is not installed by `cmake --install`).
set(CPACK_PACKAGE_NAME ruzid)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ruzid-${PROJECT_VERSION}-${RUZID_PACKAGE_SYSTEM})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_SOURCE_GENERATOR "")
# Programs and libraries ship stripped: their symbol tables name the objects
# they were made from, and a user of the archive needs only the exports.
set(CPACK_STRIP_FILES ON)
# Windows users open the README in Notepad: CRLF line ends there.
if(RUZID_PLATFORM_WINDOWS)
  set(RUZID_README_NEWLINES CRLF)
else()
  set(RUZID_README_NEWLINES UNIX)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/package_readme_${RUZID_PACKAGE_SYSTEM}.txt.in
  ${PROJECT_BINARY_DIR}/package_top/README.txt @ONLY NEWLINE_STYLE ${RUZID_README_NEWLINES})
set(CPACK_INSTALLED_DIRECTORIES "${PROJECT_BINARY_DIR}/package_top;.")
include(CPack)
