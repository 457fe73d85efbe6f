# Runs one part of a QtTest program, so that a long program can be several
# CTest tests that run side by side:
#   cmake -DEXE=<program> -DPART=<k> -DPARTS=<n> [-DALONE=<function>...] -P qtestshard.cmake
# The program lists its cases (-datatags: every function, and every row of a
# data-driven one); case i belongs to part i mod n, so each case runs in
# exactly one part, whatever functions or rows are added later. A function
# that takes about as long as a part by itself is named in ALONE: its cases
# make part 0 alone, and the rest are dealt among the other parts. The part
# runs the program once with its cases named ("function" or "function:row"),
# so initTestCase and cleanupTestCase run once per part as well.
cmake_minimum_required(VERSION 3.16)

if(NOT EXE OR NOT DEFINED PART OR NOT PARTS)
  message(FATAL_ERROR "usage: cmake -DEXE=<program> -DPART=<k> -DPARTS=<n> -P qtestshard.cmake")
endif()

execute_process(COMMAND "${EXE}" -datatags
                OUTPUT_VARIABLE _listing ERROR_VARIABLE _listingErrors RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${EXE} -datatags failed (${_rc}):\n${_listing}\n${_listingErrors}")
endif()
if(_listing MATCHES ";")
  # A list separator inside a row's name would split it here.
  message(FATAL_ERROR "${EXE}: a case name holds ';', which this script cannot pass on")
endif()

string(REPLACE "\n" ";" _lines "${_listing}")
set(_class "")
set(_cases "")
foreach(_line IN LISTS _lines)
  if(_line STREQUAL "")
    continue()
  endif()
  # "<Class> <function>" or "<Class> <function> <row>" (the row may hold spaces).
  if(NOT _line MATCHES "^([^ ]+) ([^ ]+)( (.*))?$")
    message(FATAL_ERROR "${EXE}: unexpected line in the list of cases: '${_line}'")
  endif()
  set(_c "${CMAKE_MATCH_1}")
  set(_f "${CMAKE_MATCH_2}")
  set(_row "${CMAKE_MATCH_4}")
  if(_class STREQUAL "")
    set(_class "${_c}")
  elseif(NOT _class STREQUAL _c)
    message(FATAL_ERROR "${EXE}: unexpected line in the list of cases: '${_line}'")
  endif()
  if(_f STREQUAL "initTestCase" OR _f STREQUAL "cleanupTestCase")
    continue()
  endif()
  if(CMAKE_MATCH_3)
    if(_row MATCHES "__global__")
      # Rows of initTestCase_data cross every function: not split here.
      message(FATAL_ERROR "${EXE}: global data rows are not split by parts")
    endif()
    list(APPEND _cases "${_f}:${_row}")
  else()
    list(APPEND _cases "${_f}")
  endif()
endforeach()

list(LENGTH _cases _count)
if(_count EQUAL 0)
  message(FATAL_ERROR "${EXE}: no cases listed:\n${_listing}")
endif()
set(_mine "")
set(_i 0)
set(_dealt ${PARTS})
set(_first 0)
if(ALONE)
  string(REPLACE "," ";" ALONE "${ALONE}")
  math(EXPR _dealt "${PARTS} - 1")
  set(_first 1)
endif()
foreach(_case IN LISTS _cases)
  string(REGEX REPLACE ":.*" "" _function "${_case}")
  if(ALONE AND "${_function}" IN_LIST ALONE)
    set(_p 0)
  else()
    math(EXPR _p "${_first} + ${_i} % ${_dealt}")
    math(EXPR _i "${_i} + 1")
  endif()
  if(_p EQUAL PART)
    list(APPEND _mine "${_case}")
  endif()
endforeach()
if(_mine STREQUAL "")
  message(STATUS "part ${PART} of ${PARTS}: no case of ${_count} falls to it")
  return()
endif()

list(LENGTH _mine _n)
message(STATUS "part ${PART} of ${PARTS}: ${_n} of ${_count} cases")
if(LIST)
  # -DLIST=1: which cases the part has, without running them.
  foreach(_case IN LISTS _mine)
    message(STATUS "  ${_case}")
  endforeach()
  return()
endif()
execute_process(COMMAND "${EXE}" ${_mine} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${EXE} failed (${_rc})")
endif()
