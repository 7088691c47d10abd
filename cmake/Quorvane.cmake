# Precompiled headers: the Qt headers most files include are parsed once for a group of
# targets rather than once per file. Libraries of Qt Core alone take the first set, those
# that show widgets the second, programs the third and test programs the fourth. The first
# target of a set builds it and the others reuse it; all of them are built with the same
# flags and definitions, which the compiler checks: a header it could not use is an error
# (-Winvalid-pch with -Werror). That is why the libraries share one export definition in
# place of one named after each, and why programs, which have none, have a set of their own.
set(QVN_PCH_core <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QString>
    <QStringList> <QVariant> <QVector>)
set(QVN_PCH_widgets ${QVN_PCH_core} <QApplication> <QBoxLayout> <QComboBox> <QDialog> <QGridLayout> <QLabel>
    <QLineEdit> <QPushButton> <QTimer> <QWidget>)
set(QVN_PCH_programs ${QVN_PCH_widgets})
set(QVN_PCH_tests ${QVN_PCH_widgets} <QtTest>)

# Gives `target` the precompiled headers of `set`.
function(qvn_precompile target set)
  get_property(host GLOBAL PROPERTY QVN_PCH_HOST_${set})
  if(host)
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    target_precompile_headers(${target} PRIVATE ${QVN_PCH_${set}})
    set_property(GLOBAL PROPERTY QVN_PCH_HOST_${set} ${target})
  endif()
  # Programs and test programs keep their Qt classes in .cpp files that include their own
  # moc output, so the file AUTOMOC compiles beside them is empty: loading the precompiled
  # headers for it would cost several seconds each.
  if(NOT set STREQUAL "core" AND NOT set STREQUAL "widgets")
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# Unity builds: the sources of a target compiled in groups of up to QVN_UNITY_BUILD_SIZE files,
# one compiler run per group, so that the headers they share (the precompiled ones too) are
# read once for the group. scripts/unity-groups forms the groups: two files share one only when
# neither sees a difference for it (no file-local name of one is named by the other, no macro,
# the same using-directives); any other file is compiled on its own.
option(QVN_UNITY_BUILD "Compile the sources of a target in groups (unity builds)" ON)
set(QVN_UNITY_BUILD_SIZE 8 CACHE STRING "Files at most in one unity group")
# The names the headers declare, read once for every target of this configuration.
set(QVN_UNITY_HEADER_NAMES ${CMAKE_BINARY_DIR}/CMakeFiles/unity-header-names.txt)
file(REMOVE ${QVN_UNITY_HEADER_NAMES})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/unity-groups)

# `qvn_unity(target NAME=FILE...)`: NAME is a source of `target` as compiled, FILE the text
# whose names decide its group (the same file, or the test that a generated file includes).
function(qvn_unity target)
  if(NOT QVN_UNITY_BUILD OR NOT ARGN)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/unity-groups
                          --cache=${QVN_UNITY_HEADER_NAMES} ${QVN_UNITY_BUILD_SIZE} ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests -- ${ARGN}
                  OUTPUT_VARIABLE lines RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/unity-groups failed for ${target}")
  endif()
  string(REPLACE "\n" ";" lines "${lines}")
  foreach(line ${lines})
    if(line MATCHES "^([0-9]+) (.+)$")
      set_source_files_properties(${CMAKE_MATCH_2} PROPERTIES UNITY_GROUP ${target}_${CMAKE_MATCH_1})
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # The files of a group are included by the group's file, as headers are, but no other file
  # includes them: what GCC holds against a header's classes that use its unnamed namespace
  # does not apply.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# One shared library per source folder; every .cpp below the folder belongs to it. Shared,
# so that the hundred-odd test programs do not each carry a copy of everything below them
# (with debug information, several gigabytes of build folder and as many minutes of linking).
function(qvn_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  if(NOT srcs)
    set(srcs ${CMAKE_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${srcs} "// nothing here yet\n")
  endif()
  add_library(${name} SHARED ${srcs})
  set(unity "")
  foreach(src ${srcs})
    if(src MATCHES "\\.cpp$")
      list(APPEND unity ${src}=${src})
    endif()
  endforeach()
  qvn_unity(${name} ${unity})
  # Installed, the libraries lie together in one folder (DT_RUNPATH is not inherited).
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN" DEFINE_SYMBOL QVN_SHARED_LIBRARY)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
  # A library with widgets links Qt Widgets or a library that has them.
  set(widgets OFF)
  foreach(dep ${ARGN})
    if(dep STREQUAL "Qt6::Widgets" OR (TARGET ${dep} AND dep MATCHES "^qvn_"))
      if(dep STREQUAL "Qt6::Widgets")
        set(widgets ON)
      else()
        get_target_property(w ${dep} QVN_WIDGETS)
        if(w)
          set(widgets ON)
        endif()
      endif()
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES QVN_WIDGETS ${widgets})
  if(widgets)
    qvn_precompile(${name} widgets)
  else()
    qvn_precompile(${name} core)
  endif()
endfunction()

# Every tst_*.cpp in a test folder is one test, <area>_tst_<name>, run headless with its
# own settings and data folders so that no test sees another's store. The tests of a folder
# are linked into one program, <area>_tests: each test's own main (its QTEST_MAIN or a main
# of its own) is renamed to a function of the program, and a hard link named as the test
# starts the program as that test, so that it runs, finds itself and starts itself again
# under its own name as a program of its own would. One program in place of one per test
# spares the compiler and the linker most of their work on the test programs.
function(qvn_tests dir)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/tst_*.cpp)
  file(GLOB_RECURSE helpers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_helper.cpp)
  get_filename_component(area ${dir} NAME)
  set(runner ${area}_tests)
  set(gen ${CMAKE_BINARY_DIR}/test-runners/${area})
  set(sources ${CMAKE_SOURCE_DIR}/tests/TestRunner.cpp ${gen}/tests.cpp ${helpers})
  set(declarations "")
  set(entries "")
  set(names "")
  set(unity "")
  foreach(helper ${helpers})
    list(APPEND unity ${helper}=${helper})
  endforeach()
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(target ${area}_${name})
    # The test's text, its main renamed (found through the folder's include path, so that
    # the text is the same in every checkout). The test's file stays among the program's
    # sources, not compiled on its own, so that its Qt classes are still found by moc.
    # The name ends with the test, as the next test of a unity group starts.
    file(CONFIGURE OUTPUT ${gen}/${name}.main.cpp CONTENT
         "#define main qvnTestMain_${name}\n#include \"${name}.cpp\"\n#undef main\n" @ONLY)
    set_source_files_properties(${src} PROPERTIES HEADER_FILE_ONLY ON)
    list(APPEND sources ${src} ${gen}/${name}.main.cpp)
    list(APPEND unity ${gen}/${name}.main.cpp=${src})
    string(APPEND declarations "int qvnTestMain_${name}(int, char **);\n")
    string(APPEND entries "    {\"${target}\", qvnTestMain_${name}},\n")
    list(APPEND names ${target})
  endforeach()
  list(LENGTH names count)
  file(CONFIGURE OUTPUT ${gen}/tests.cpp CONTENT "#include \"TestRunner.h\"

${declarations}
extern const QvnTestEntry qvnTestEntries[] = {
${entries}};
extern const int qvnTestEntryCount = ${count};
" @ONLY)
  add_executable(${runner} ${sources})
  # The runner's own two files need no Qt: loading the precompiled headers would cost them
  # several seconds each.
  set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/TestRunner.cpp ${gen}/tests.cpp PROPERTIES
      SKIP_PRECOMPILE_HEADERS ON)
  target_link_libraries(${runner} PRIVATE ${ARGN} Qt6::Test)
  # The test's text is still the file compiled, not a header: what GCC holds against a
  # header's classes that use its unnamed namespace does not apply.
  target_compile_options(${runner} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  qvn_precompile(${runner} tests)
  qvn_unity(${runner} ${unity})
  target_include_directories(${runner} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/${dir})
  target_compile_definitions(${runner} PRIVATE
      QVN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QVN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The links, made again each time the program is linked.
  string(REPLACE ";" "," link_names "${names}")
  add_custom_command(TARGET ${runner} POST_BUILD VERBATIM
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${runner}> -DNAMES=${link_names}
              -P ${CMAKE_SOURCE_DIR}/cmake/TestLinks.cmake)
  foreach(target ${names})
    add_test(NAME ${target} COMMAND $<TARGET_FILE_DIR:${runner}>/${target})
    set(home ${CMAKE_BINARY_DIR}/testhome/${target})
    set(env QT_QPA_PLATFORM=offscreen HOME=${home} XDG_CONFIG_HOME=${home}/config XDG_DATA_HOME=${home}/data
        XDG_RUNTIME_DIR=${home}/run QVN_TEST_HOME=${home})
    set(timeout 180)
    if(QVN_SANITIZE)
      # The checked build runs a few times slower. The programs a test starts inherit the
      # options; every report lands in QVN_SANITIZER_REPORTS, where scripts/test looks.
      set(timeout 720)
      list(APPEND env ${QVN_SANITIZER_ENV})
    endif()
    set_tests_properties(${target} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${env}")
    set_property(GLOBAL PROPERTY QVN_TEST_PROGRAM_${target} ${runner})
    # `scripts/setup <test>` builds the test's program.
    add_custom_target(${target} DEPENDS ${runner})
  endforeach()
endfunction()

# What one test needs beyond its folder's: `qvn_test_needs(test DEPENDS targets...)` builds
# those programs first, `SOURCES files...` compiles them into the test's program,
# `INCLUDE_DIRECTORIES dirs...` and `DEFINITIONS defs...` apply to the test's own text only.
function(qvn_test_needs test)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;SOURCES;INCLUDE_DIRECTORIES;DEFINITIONS")
  get_property(runner GLOBAL PROPERTY QVN_TEST_PROGRAM_${test})
  if(NOT runner)
    message(FATAL_ERROR "qvn_test_needs: no test ${test}")
  endif()
  string(REGEX REPLACE "_tests$" "" area ${runner})
  string(LENGTH "${area}_" prefix)
  string(SUBSTRING ${test} ${prefix} -1 name)
  set(text ${CMAKE_BINARY_DIR}/test-runners/${area}/${name}.main.cpp)
  if(arg_DEPENDS)
    add_dependencies(${runner} ${arg_DEPENDS})
  endif()
  if(arg_SOURCES)
    target_sources(${runner} PRIVATE ${arg_SOURCES})
  endif()
  if(arg_INCLUDE_DIRECTORIES OR arg_DEFINITIONS)
    # Options of its own: the test's text is compiled on its own, outside any unity group.
    set_source_files_properties(${text} PROPERTIES UNITY_GROUP "" SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  if(arg_INCLUDE_DIRECTORIES)
    set_property(SOURCE ${text} APPEND PROPERTY INCLUDE_DIRECTORIES ${arg_INCLUDE_DIRECTORIES})
  endif()
  if(arg_DEFINITIONS)
    set_property(SOURCE ${text} APPEND PROPERTY COMPILE_DEFINITIONS ${arg_DEFINITIONS})
  endif()
endfunction()
