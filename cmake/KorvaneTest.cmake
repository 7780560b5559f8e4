# korvane_add_test(<source.cpp> [LIBS <targets>...] [GATEWAY] [SIM] [NEEDS_PROGRAM])
# One executable per test file, named after the file, registered with ctest
# and run headless. GATEWAY adds the loopback gateway fixture. SIM is for a
# test that starts korvane-sim, found through KORVANE_SIM_PATH. NEEDS_PROGRAM
# is for a test that starts the korvane executable: it is built after the
# program and finds it through KORVANE_PATH.
#
# Each test carries one label, for ctest -L: process (it starts the program
# or the simulator), widget (it links the widgets) or unit (the rest). All of
# them take free ports and folders of their own, so they run side by side.
function(korvane_add_test source)
  cmake_parse_arguments(KT "GATEWAY;SIM;NEEDS_PROGRAM" "" "LIBS" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  set(extra)
  if(KT_GATEWAY)
    set(extra ${CMAKE_SOURCE_DIR}/tests/support/loopbackgateway.h)
  endif()
  add_executable(${name} ${source} ${extra})
  target_link_libraries(${name} PRIVATE Qt6::Test korvane_policy ${KT_LIBS})
  # Header-only parts of src (the address store's names) serve tests that
  # link nothing of ours, too.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  if(KT_NEEDS_PROGRAM)
    target_compile_definitions(${name} PRIVATE KORVANE_PATH="$<TARGET_FILE:korvane>")
    add_dependencies(${name} korvane)
  endif()
  if(KT_SIM)
    target_compile_definitions(${name} PRIVATE KORVANE_SIM_PATH="$<TARGET_FILE:korvane-sim>")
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
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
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
  add_test(NAME ${test}_${variant} COMMAND ${test})
  set_tests_properties(${test}_${variant} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;${environment}"
    LABELS ${label}
    TIMEOUT 300)
  korvane_test_cost(${test}_${variant} ${label})
endfunction()
