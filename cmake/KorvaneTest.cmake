# korvane_add_test(<source.cpp> [LIBS <targets>...] [GATEWAY] [NEEDS_PROGRAM])
# One executable per test file, named after the file, registered with ctest
# and run headless. GATEWAY adds the loopback gateway fixture. NEEDS_PROGRAM
# is for a test that starts the korvane executable: it is built after the
# program and finds it through KORVANE_PATH.
#
# A core-only build (KORVANE_CORE_ONLY) leaves a test out unless it links
# korvane_core, or korvane_cli (built from korvane_core alone), and nothing
# else of ours, and does not need the program; the names left out are
# collected in the global property KORVANE_TESTS_LEFT_OUT.
# Code after the call that touches the test's target asks if(TARGET <name>).
function(korvane_add_test source)
  cmake_parse_arguments(KT "GATEWAY;NEEDS_PROGRAM" "" "LIBS" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  if(KORVANE_CORE_ONLY)
    set(core_only_test TRUE)
    if(KT_NEEDS_PROGRAM OR NOT ("korvane_core" IN_LIST KT_LIBS OR "korvane_cli" IN_LIST KT_LIBS))
      set(core_only_test FALSE)
    endif()
    foreach(lib IN LISTS KT_LIBS)
      if(NOT lib MATCHES "^(korvane_core|korvane_cli|Qt6::Core|Qt6::Network|Qt6::Test)$")
        set(core_only_test FALSE)
      endif()
    endforeach()
    if(NOT core_only_test)
      set_property(GLOBAL APPEND PROPERTY KORVANE_TESTS_LEFT_OUT ${name})
      return()
    endif()
  endif()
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
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
    TIMEOUT 300)
endfunction()
