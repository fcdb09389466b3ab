# Declaring the deliverables. Each one links platform/ (our layer over the
# operating system) and exactly the deliverables it names; include-rules
# holds the same links for the sources, checked by the "include_rules" test.

# Collects the sources of folders (non-recursive, relative to the calling
# CMakeLists.txt) so that new files join their target without touching the
# build files.
function(casino_sources out)
  set(_all)
  foreach(dir IN LISTS ARGN)
    file(GLOB _found CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c")
    list(APPEND _all ${_found})
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# Relative relocations packed into a bitmap (a few bytes instead of 24 per
# pointer of a vtable); GNU ld knows it, lld of Debian 12 not yet.
include(CheckLinkerFlag)
set(_packed_relocs -Wl,--fatal-warnings,-z,pack-relative-relocs)
if(CASINO_LINKER)
  list(PREPEND _packed_relocs -fuse-ld=${CASINO_LINKER})
endif()
check_linker_flag(CXX "${_packed_relocs}" CASINO_PACKS_RELOCS_${CASINO_LINKER})
set(CASINO_LINKER_PACKS_RELOCS ${CASINO_PACKS_RELOCS_${CASINO_LINKER}})

# A shared library exports only what its headers mark with the library's
# export macro (<name>/export.h); everything else is hidden. Calls and
# vtable entries from the library to its own functions bind inside it:
# nobody replaces a function of ours by defining it again, so the loader
# need not look them up by name at start and calls need no PLT hop (and
# can be inlined). Variables keep going through the GOT, so a program's
# copy of one stays the only one.
function(casino_hide_symbols name)
  set_target_properties(${name} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN OFF)
  target_compile_options(${name} PRIVATE -fno-semantic-interposition)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions -Wl,-O1)
  if(CASINO_LINKER_PACKS_RELOCS)
    target_link_options(${name} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()

#   casino_library(<name> [DIRS <folder>...] [LINKS <deliverable>...])
# A shared library of the sources in DIRS (default: the calling folder) that
# links the deliverables in LINKS publicly. Libraries of other makers
# (OpenSSL, expat, ...) are linked by the caller, privately where the
# interface does not show them.
function(casino_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  casino_sources(_src ${ARG_DIRS})
  add_library(${name} SHARED ${_src})
  casino_hide_symbols(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC platform ${ARG_LINKS})
endfunction()

#   casino_program(<name> [DIRS <folder>...] [LINKS <deliverable>...])
# A program of the sources in DIRS that links the deliverables in LINKS.
function(casino_program name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  casino_sources(_src ${ARG_DIRS})
  add_executable(${name} ${_src})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE platform ${ARG_LINKS})
endfunction()
