# The installed package as a user sees it (tests/consumer): a fresh install of
# this build into a temporary prefix, a program built against it once with
# find_package and once with pkg-config, and the installed formhost running
# the installed demo. Not in the sanitizer and fuzz builds, whose libraries
# need their run-times in the program too; the Windows build's archive is
# checked by tests/wine/zip_test.sh.
if(WIN32 OR RUZID_SANITIZE OR RUZID_FUZZ)
  return()
endif()
foreach(way find_package pkg-config readme formhost)
  add_test(NAME package.${way}
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/consumer/run.sh ${way} ${PROJECT_BINARY_DIR}
      ${CMAKE_C_COMPILER} ${CMAKE_GENERATOR})
  set_tests_properties(package.${way} PROPERTIES TIMEOUT 300 LABELS package)
endforeach()
