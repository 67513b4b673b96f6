include(GoogleTest)

# Qt wants a private runtime folder (XDG_RUNTIME_DIR) and warns on every start without one, as
# on a CI machine with no login session; the tests get one of their own in the build tree.
set(GLYPHMILL_TEST_RUNTIME_DIR "${CMAKE_BINARY_DIR}/tests/runtime")
file(MAKE_DIRECTORY "${GLYPHMILL_TEST_RUNTIME_DIR}")
file(CHMOD "${GLYPHMILL_TEST_RUNTIME_DIR}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# The environment of every test that starts Qt: display-less, with that runtime folder.
set(GLYPHMILL_QT_TEST_ENV QT_QPA_PLATFORM=offscreen "XDG_RUNTIME_DIR=${GLYPHMILL_TEST_RUNTIME_DIR}")

# glyphmill_add_test(NAME SOURCES ... [LIBS ...] [QT])
# One GoogleTest program per unit, built into build/tests. QT marks a test that needs a
# display-less Qt platform.
function(glyphmill_add_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  if(ARG_QT)
    # Through the emulator hook the environment reaches test discovery at build time as well as
    # every test run, so Qt never looks for a display.
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${GLYPHMILL_QT_TEST_ENV}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()
