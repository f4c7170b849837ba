# Helpers shared by every folder.

# tesk_test(NAME SOURCES... [LIBS libs...] [WINDOWS]): a GoogleTest program registered as one CTest
# test. Under the win32 build CTest runs it through the Wine wrapper (one Wine start per program).
# WINDOWS: the program shows windows on the shared virtual display; such programs never run at the
# same time, so that no window covers another test's window while its pixels are read.
function(tesk_test name)
  cmake_parse_arguments(T "WINDOWS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "TESK_SOURCE_DIR=${CMAKE_SOURCE_DIR};TESK_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  if(T_WINDOWS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK display)
  endif()
endfunction()

# tesk_dll(NAME DEF SOURCES...): a DLL exporting exactly the names of its .def file, named NAME.dll
# (no lib prefix), importing only system DLLs, that frees its C++ runtime's memory when unloaded.
function(tesk_dll name def)
  add_library(${name} SHARED ${ARGN} ${def} ${CMAKE_SOURCE_DIR}/cmake/dll_runtime_release.cpp)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})

endfunction()

# tesk_dist(TARGET [FILES f...]): copies the built target (and extra files) into dist/win32 or
# dist/native after every build: the artefacts a user takes.
function(tesk_dist target)
  cmake_parse_arguments(D "" "" "FILES" ${ARGN})
  if(WIN32)
    set(dest ${CMAKE_SOURCE_DIR}/dist/win32)
  else()
    set(dest ${CMAKE_SOURCE_DIR}/dist/native)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dest}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${D_FILES} ${dest}/
    VERBATIM)
endfunction()

# tesk_check_pe(TARGET [EXPORTS "Name=1,Other=2"]): a test that the built binary is PE32 i386,
# imports only system DLLs and, when given, exports exactly those names at those ordinals.
function(tesk_check_pe target)
  cmake_parse_arguments(P "" "EXPORTS" "" ${ARGN})
  set(args)
  if(P_EXPORTS)
    set(args --exports ${P_EXPORTS})
  endif()
  add_test(NAME ${target}_pe_check COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/check_pe.py $<TARGET_FILE:${target}> ${args})
endfunction()
