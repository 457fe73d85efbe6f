# Many small programs as one: each source file stays a whole program of its
# own (its own main and helpers), and the program built from them runs the
# one asked for (tests/support/testmain.h). A generated batch source includes
# a few of the files, each inside a namespace of its file name, so that their
# helpers, classes and mains never meet; the headers the files include are
# included first, outside the namespaces. One compiler run per batch and one
# link per program, instead of one of each per file, is most of what a clean
# build on a small machine saves.
#
#   ds_program_batches(<target> BATCH <n> SOURCES <file.cpp>...)
#
# A file that includes "<name>.moc" has it made by moc from the file alone:
# without the include paths moc does not read Qt's headers, and makes the
# same output in a hundredth of the time.

# The #include lines of `file`. A header beside the file is named by its path
# from the checkout's root, found through the root's include folder, as the
# file itself is: the generated batch then holds no absolute path, and a
# compiler cache serves every checkout from one entry (the compiler sees the
# root through the build folder, scripts/build). The header's __FILE__ is
# the path the file's own include finds, so QFINDTESTDATA finds the files
# beside it.
function(ds_program_includes file out)
  get_filename_component(_dir ${file} DIRECTORY)
  file(STRINGS ${file} _lines REGEX "^#include")
  list(FILTER _lines EXCLUDE REGEX "\\.moc\"")
  set(_result "")
  foreach(_line ${_lines})
    if(_line MATCHES "^#include \"([^\"]+)\"")
      set(_path ${_dir}/${CMAKE_MATCH_1})
      if(EXISTS ${_path})
        get_filename_component(_path ${_path} ABSOLUTE)
        file(RELATIVE_PATH _path ${CMAKE_SOURCE_DIR} ${_path})
        set(_line "#include \"${_path}\"")
      endif()
    endif()
    list(APPEND _result "${_line}")
  endforeach()
  set(${out} ${_result} PARENT_SCOPE)
endfunction()

# The "<name>.moc" of `file`, made by moc from the file alone into
# <binary dir>/<target>_src/moc/; its path in `out`.
function(ds_moc_alone target file out)
  get_filename_component(_name ${file} NAME_WE)
  set(_moc ${CMAKE_CURRENT_BINARY_DIR}/${target}_src/moc/${_name}.moc)
  add_custom_command(OUTPUT ${_moc}
    COMMAND Qt6::moc ${file} -o ${_moc}
    DEPENDS ${file} Qt6::moc
    COMMENT "moc ${_name}"
    VERBATIM)
  set(${out} ${_moc} PARENT_SCOPE)
endfunction()

function(ds_program_batches target)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "" "BATCH" "SOURCES")
  set(_gen ${CMAKE_CURRENT_BINARY_DIR}/${target}_src)
  set(_batches "")
  set(_mocs "")
  set(_batch "")
  list(LENGTH _arg_SOURCES _total)
  set(_index 0)
  # The batches hold the files' #include lines, read here: an include added
  # to a file must make the batch again before it compiles, or the header
  # lands inside the file's namespace.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_arg_SOURCES})
  foreach(f ${_arg_SOURCES})
    get_filename_component(_name ${f} NAME_WE)
    file(STRINGS ${f} _mocInclude REGEX "^#include \"${_name}\\.moc\"")
    if(_mocInclude)
      ds_moc_alone(${target} ${f} _moc)
      list(APPEND _mocs ${_moc})
    endif()
    list(APPEND _batch ${f})
    math(EXPR _index "${_index} + 1")
    list(LENGTH _batch _count)
    if(_count EQUAL _arg_BATCH OR _index EQUAL _total)
      list(LENGTH _batches _n)
      set(_includes "")
      set(_bodies "")
      foreach(b ${_batch})
        get_filename_component(_bname ${b} NAME_WE)
        ds_program_includes(${b} _inc)
        list(APPEND _includes ${_inc})
        file(RELATIVE_PATH _brel ${CMAKE_SOURCE_DIR} ${b})
        string(APPEND _bodies "namespace ${_bname} {\n#include \"${_brel}\"\n}\n"
               "static const bool ${_bname}_registered = testsupport::registerTest(\"${_bname}\", &${_bname}::main);\n")
      endforeach()
      list(REMOVE_DUPLICATES _includes)
      list(JOIN _includes "\n" _includes)
      file(CONFIGURE OUTPUT ${_gen}/batch${_n}.cpp
           CONTENT "// Generated (cmake/ProgramBatches.cmake): programs compiled together.\n#include \"testmain.h\"\n${_includes}\n\n${_bodies}" @ONLY)
      list(APPEND _batches ${_gen}/batch${_n}.cpp)
      set(_batch "")
    endif()
  endforeach()
  add_executable(${target} ${_batches} ${_mocs})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  if(_mocs)
    target_include_directories(${target} PRIVATE ${_gen}/moc)
  endif()
endfunction()
