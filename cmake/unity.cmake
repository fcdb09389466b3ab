# The groups of files that compile as one unit (CASINO_UNITY) and the
# check that each grouped file compiles alone (CASINO_UNITY_ALONE).
# Included by the root CMakeLists.txt; tests/unity/ uses it on a project of
# its own.
set(_casino_syntax_only "${CMAKE_CURRENT_LIST_DIR}/../scripts/syntax-only")
cmake_path(NORMAL_PATH _casino_syntax_only)

# With CASINO_UNITY the test programs and the benchmarks are compiled a
# group of files at a time, each group one unit that includes its files in
# turn: the headers they share (GoogleTest, the libraries' headers) are then
# read and compiled once per group, which takes about a third of the time of
# compiling every file alone. scripts/test builds its trees so; a build for
# editing keeps one unit per file, so that an edit compiles only its file.
# The files of one program therefore keep the names of their unnamed
# namespaces apart. The units include their files by their path in the
# checkout, so that the compiler cache serves them to a clone in another
# folder too.
option(CASINO_UNITY "Compile the test programs and benchmarks in groups of files, each group one unit" OFF)
set(CASINO_UNITY_GROUP 8 CACHE STRING "Files that one unit of CASINO_UNITY holds")
# A file of a group sees what the files before it in its unit included: one
# that lacks an include of its own compiles there and fails in a build
# without groups. With CASINO_UNITY_ALONE each file that follows another in
# its unit is also checked alone, for its syntax only (a target
# <program>_alone of the whole build), with the program's options and
# precompiled header; the compiler cache keeps the checks as it keeps
# objects.
option(CASINO_UNITY_ALONE "With CASINO_UNITY: check that each grouped file also compiles alone" OFF)
# Replaces the sources of <target> by the units that include them, in
# groups of CASINO_UNITY_GROUP in the order of their paths.
function(casino_unity target)
  if(NOT CASINO_UNITY)
    return()
  endif()
  get_target_property(_files ${target} SOURCES)
  # A file with options of its own (SKIP_UNITY_BUILD_INCLUSION) is compiled
  # alone.
  set(_alone)
  foreach(_file IN LISTS _files)
    get_source_file_property(_skip "${_file}" SKIP_UNITY_BUILD_INCLUSION)
    if(_skip)
      list(APPEND _alone "${_file}")
    endif()
  endforeach()
  if(_alone)
    list(REMOVE_ITEM _files ${_alone})
  endif()
  list(SORT _files)
  set(_units)
  # The files that follow another in their unit; the first of each sees
  # only what it includes itself.
  set(_following)
  if(_files)
    list(LENGTH _files _count)
    math(EXPR _last "${_count} - 1")
    foreach(_first RANGE 0 ${_last} ${CASINO_UNITY_GROUP})
      list(SUBLIST _files ${_first} ${CASINO_UNITY_GROUP} _group)
      list(LENGTH _group _size)
      if(_size GREATER 1)
        list(SUBLIST _group 1 -1 _rest)
        list(APPEND _following ${_rest})
      endif()
      set(_text "")
      foreach(_file IN LISTS _group)
        file(RELATIVE_PATH _relative "${PROJECT_SOURCE_DIR}" "${_file}")
        string(APPEND _text "#include \"${_relative}\"\n")
      endforeach()
      list(LENGTH _units _n)
      set(_unit "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}/unit${_n}.cpp")
      file(CONFIGURE OUTPUT "${_unit}" CONTENT "${_text}" @ONLY)
      list(APPEND _units "${_unit}")
    endforeach()
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${_units} ${_alone})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  if(CASINO_UNITY_ALONE AND _following)
    add_library(${target}_alone OBJECT ${_following})
    # The program's settings are complete once its folder has been read
    # (a deferred call reads its arguments then: the name is put in now).
    cmake_language(EVAL CODE "cmake_language(DEFER CALL casino_alone_like [[${target}]])")
  endif()
  # A class of a file that derives from one of the file's unnamed namespace
  # is, seen from the unit, declared in an included file, which gcc warns
  # of; within one program it is what the file means.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Gives <target>_alone the compile settings of <target>: its libraries'
# usage requirements, includes, definitions, options, precompiled header
# and compiler launcher; the compiler checks the syntax only, and the
# launcher scripts/syntax-only writes the empty object the build waits for.
function(casino_alone_like target)
  set(_check ${target}_alone)
  foreach(_property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(_value ${target} ${_property})
    if(_value)
      set_property(TARGET ${_check} PROPERTY ${_property} "${_value}")
    endif()
  endforeach()
  # Compiled as the code of a program, not of a library.
  get_target_property(_pic ${target} POSITION_INDEPENDENT_CODE)
  set_target_properties(${_check} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  if(_pic)
    target_compile_options(${_check} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  endif()
  get_target_property(_libraries ${target} LINK_LIBRARIES)
  if(_libraries)
    target_link_libraries(${_check} PRIVATE ${_libraries})
  endif()
  get_target_property(_reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  get_target_property(_headers ${target} PRECOMPILE_HEADERS)
  if(_reuse)
    target_precompile_headers(${_check} REUSE_FROM ${_reuse})
  elseif(_headers)
    target_precompile_headers(${_check} REUSE_FROM ${target})
  endif()
  target_compile_options(${_check} PRIVATE -fsyntax-only)
  get_target_property(_launcher ${target} CXX_COMPILER_LAUNCHER)
  set(_launchers "${_casino_syntax_only}")
  if(_launcher)
    list(APPEND _launchers ${_launcher})
  endif()
  set_target_properties(${_check} PROPERTIES CXX_COMPILER_LAUNCHER "${_launchers}")
endfunction()
