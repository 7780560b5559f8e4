# korvane_add_test(<source.cpp> [LIBS <targets>...] [GATEWAY] [SIM] [NEEDS_PROGRAM])
# One executable per test file, named after the file, registered with ctest
# and run headless. GATEWAY adds the loopback gateway fixture. SIM is for a
# test that starts korvane-sim, found through KORVANE_SIM_PATH. NEEDS_PROGRAM
# is for a test that starts the korvane executable: it is built after the
# program and finds it through KORVANE_PATH. Paths reach the tests in their
# environment (tests/support/testpaths.h), never as compiled-in text: an
# object file that names its build folder misses the compiler cache in every
# other clone.
#
# Each test carries one label, for ctest -L: process (it starts the program
# or the simulator), widget (it links the widgets) or unit (the rest). All of
# them take free ports and folders of their own, so they run side by side.
set(korvane_test_environment "QT_QPA_PLATFORM=offscreen" "QT_LOGGING_RULES=qt.qpa.*=false")

# Qt Test without the two folder names it would compile into every test
# (QT_TESTCASE_BUILDDIR and _SOURCEDIR, used only by QFINDTESTDATA, which no
# test of ours uses).
add_library(korvane_qttest INTERFACE)
target_link_libraries(korvane_qttest INTERFACE $<LINK_ONLY:Qt6::Test> Qt6::Core)
target_include_directories(korvane_qttest SYSTEM INTERFACE
  $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(korvane_qttest INTERFACE QT_TESTLIB_LIB)

function(korvane_add_test source)
  cmake_parse_arguments(KT "GATEWAY;SIM;NEEDS_PROGRAM" "" "LIBS" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  set(extra)
  if(KT_GATEWAY)
    set(extra ${CMAKE_SOURCE_DIR}/tests/support/loopbackgateway.h)
  endif()
  add_executable(${name} ${source} ${extra})
  target_link_libraries(${name} PRIVATE korvane_qttest korvane_policy ${KT_LIBS})
  # Header-only parts of src (the address store's names) serve tests that
  # link nothing of ours, too.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  set(environment ${korvane_test_environment}
      "KORVANE_SAMPLE_CONF=${CMAKE_SOURCE_DIR}/sample/Korvane.conf")
  if(KT_NEEDS_PROGRAM)
    list(APPEND environment "KORVANE_PATH=$<TARGET_FILE:korvane>")
    add_dependencies(${name} korvane)
  endif()
  if(KT_SIM)
    list(APPEND environment "KORVANE_SIM_PATH=$<TARGET_FILE:korvane-sim>")
    add_dependencies(${name} korvane-sim)
  endif()
  if(KT_NEEDS_PROGRAM OR KT_SIM)
    set(label process)
  elseif("korvane_gui" IN_LIST KT_LIBS OR "korvane_app" IN_LIST KT_LIBS)
    set(label widget)
  else()
    set(label unit)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${environment}"
    LABELS ${label}
    TIMEOUT 300)
  korvane_test_cost(${name} ${label})
endfunction()

# The processes spend most of their time in the real pauses they wait out,
# so ctest starts them first (a higher COST) and the quick ones fill the gaps,
# before a run of its own has timed them.
function(korvane_test_cost test label)
  if(label STREQUAL "process")
    set_tests_properties(${test} PROPERTIES COST 10)
  endif()
endfunction()

# korvane_add_test_variant(<test> <variant> <environment>)
# The test's executable once more under another name and environment (a
# locale, say), with the test's own label.
function(korvane_add_test_variant test variant environment)
  get_test_property(${test} LABELS label)
  get_test_property(${test} ENVIRONMENT base)
  add_test(NAME ${test}_${variant} COMMAND ${test})
  set_tests_properties(${test}_${variant} PROPERTIES
    ENVIRONMENT "${base};${environment}"
    LABELS ${label}
    TIMEOUT 300)
  korvane_test_cost(${test}_${variant} ${label})
endfunction()
