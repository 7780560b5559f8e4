# korvane_add_test(<source.cpp> [LIBS <targets>...] [GATEWAY])
# One executable per test file, named after the file, registered with ctest
# and run headless. GATEWAY adds the loopback gateway fixture.
function(korvane_add_test source)
  cmake_parse_arguments(KT "GATEWAY" "" "LIBS" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  set(extra)
  if(KT_GATEWAY)
    set(extra ${CMAKE_SOURCE_DIR}/tests/support/loopbackgateway.h)
  endif()
  add_executable(${name} ${source} ${extra})
  target_link_libraries(${name} PRIVATE Qt6::Test korvane_policy ${KT_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
    TIMEOUT 300)
endfunction()
