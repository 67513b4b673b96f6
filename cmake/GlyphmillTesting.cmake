include(GoogleTest)

# Qt wants a private runtime folder (XDG_RUNTIME_DIR) and warns on every start without one, as
# on a CI machine with no login session; the tests get one of their own in the build tree.
set(GLYPHMILL_TEST_RUNTIME_DIR "${CMAKE_BINARY_DIR}/tests/runtime")
file(MAKE_DIRECTORY "${GLYPHMILL_TEST_RUNTIME_DIR}")
file(CHMOD "${GLYPHMILL_TEST_RUNTIME_DIR}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# The environment of every test that starts Qt: display-less, with that runtime folder.
set(GLYPHMILL_QT_TEST_ENV QT_QPA_PLATFORM=offscreen "XDG_RUNTIME_DIR=${GLYPHMILL_TEST_RUNTIME_DIR}")

# Every test runs with a home folder of its own (HOME and the XDG folders in it), made empty for
# it and removed after it: nothing a test or Qt under it saves lands in the real home. Put
# before the command of each add_test.
find_program(GLYPHMILL_SH sh REQUIRED)
set(GLYPHMILL_OWN_HOME "${GLYPHMILL_SH}" "${CMAKE_SOURCE_DIR}/tests/support/own_home.sh")

# glyphmill_add_test(NAME SOURCES ... [LIBS ...] [QT])
# One GoogleTest program per unit, built into build/tests. QT marks a test that needs a
# display-less Qt platform.
function(glyphmill_add_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  # Through the emulator hook the environment reaches test discovery at build time as well as
  # every test run: a home of its own for each, and for Qt's no display to look for.
  get_target_property(emulator ${name} CROSSCOMPILING_EMULATOR)
  if(NOT emulator)
    set(emulator "")
  endif()
  if(ARG_QT)
    set(emulator "${CMAKE_COMMAND};-E;env;${GLYPHMILL_QT_TEST_ENV}")
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${GLYPHMILL_OWN_HOME};${emulator}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()
