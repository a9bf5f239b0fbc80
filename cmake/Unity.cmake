# Batched compilation: a target's sources are compiled a folder at a time, each batch one generated file that
# includes its sources, so the templates they share (JSON coders, GoogleTest's assertion helpers, the
# standard library's) are instantiated and optimised once per batch instead of once per file.
#
# The batch files include their sources by paths relative to the source root, so their text is the same in
# every clone and the compiler cache reuses them from one clone to the next.
#
# Most of a batch's cost is what its sources share: the precompiled header's load and the templates every
# file instantiates from it (about 2.5 s of CPU for an empty file), and the project headers a folder's files
# all include. A folder of 25 test sources compiled as one batch took 67 s of CPU, as two batches 86 s and as
# four 122 s, so a folder is split only past KELMORA_BATCH_SOURCES sources.
#
# In the libraries (GROUP_SMALL), folders of fewer than KELMORA_BATCH_SMALL_FOLDER sources would each pay that
# fixed cost for a file or two, so they share batches: each goes to one of a few groups chosen by a hash of
# its path. A file added to a
# small folder then regroups only that folder's group, never the batches of other folders, so the compiler
# cache keeps everything else. The number of groups is a power of two, so it changes only when the small
# folders' sources double or halve.
#
# A file whose file-local names clash with another's in its batch is named in the target's ALONE list
# (regular expressions over the path) and compiled by itself; `-DKELMORA_UNITY=OFF` compiles every file
# alone, which is also how a clash shows which file it came from.
option(KELMORA_UNITY "Compile sources in batches" ON)
set(KELMORA_BATCH_SOURCES 24 CACHE STRING "Most sources in one batch")
set(KELMORA_BATCH_SMALL_FOLDER 6 CACHE STRING "Folders with fewer sources share grouped batches")

# kelmora_batched_sources(<out-var> <name> SOURCES <file>... [ALONE <regex>...] [SIZE <n>] [GROUP_SMALL])
# Sets <out-var> to the batch files and the files compiled alone, in a stable order. SIZE caps this
# target's batches below KELMORA_BATCH_SOURCES; GROUP_SMALL lets small folders share batches. Test programs
# leave it off: their sources are written to meet only their own folder's (fixtures and helpers of the same
# name, the test support's `kelmora::testing` beside GoogleTest's `testing` in unqualified uses).
function(kelmora_batched_sources out name)
  cmake_parse_arguments(ARG "GROUP_SMALL" "SIZE" "SOURCES;ALONE" ${ARGN})
  set(most ${KELMORA_BATCH_SOURCES})
  if(ARG_SIZE AND ARG_SIZE LESS most)
    set(most ${ARG_SIZE})
  endif()
  if(NOT KELMORA_UNITY)
    set(${out} ${ARG_SOURCES} PARENT_SCOPE)
    return()
  endif()
  set(sources ${ARG_SOURCES})
  list(SORT sources)
  set(result "")
  set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/batches/${name})
  # First pass: the files compiled alone, and each remaining file's folder with its count.
  set(batched "")
  set(folders "")
  foreach(src IN LISTS sources)
    set(alone FALSE)
    foreach(pattern IN LISTS ARG_ALONE)
      if(src MATCHES "${pattern}")
        set(alone TRUE)
      endif()
    endforeach()
    if(alone)
      list(APPEND result ${src})
      continue()
    endif()
    list(APPEND batched ${src})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${src})
    get_filename_component(folder ${relative} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
      list(APPEND folders ${folder})
    endif()
    math(EXPR count_${key} "${count_${key}} + 1")
  endforeach()
  # The groups for small folders: enough that each holds about `most` sources on average.
  set(small_total 0)
  set(small_limit 0)
  if(ARG_GROUP_SMALL)
    set(small_limit ${KELMORA_BATCH_SMALL_FOLDER})
  endif()
  foreach(folder IN LISTS folders)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(count_${key} LESS small_limit)
      math(EXPR small_total "${small_total} + ${count_${key}}")
    endif()
  endforeach()
  set(groups 1)
  while(groups LESS 4096)
    math(EXPR capacity "${groups} * ${most}")
    if(NOT capacity LESS small_total)
      break()
    endif()
    math(EXPR groups "${groups} * 2")
  endwhile()
  # Second pass: large folders in batches of their own, small ones appended to their group's text.
  set(wanted "")
  set(current_folder "")
  set(count 0)
  set(index 0)
  set(content "")
  foreach(src IN LISTS batched)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${src})
    get_filename_component(folder ${relative} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(count_${key} LESS small_limit)
      string(MD5 digest "${folder}")
      string(SUBSTRING "${digest}" 0 6 digest)
      math(EXPR group "0x${digest} % ${groups}")
      string(APPEND group_${group} "#include \"${relative}\"\n")
      continue()
    endif()
    if(NOT folder STREQUAL current_folder OR count EQUAL most)
      if(NOT content STREQUAL "")
        _kelmora_write_batch("${batch_dir}" "${current_folder}" ${index} "${content}" batch_file)
        list(APPEND result ${batch_file})
        list(APPEND wanted ${batch_file})
      endif()
      if(NOT folder STREQUAL current_folder)
        set(index 0)
      else()
        math(EXPR index "${index} + 1")
      endif()
      set(current_folder ${folder})
      set(count 0)
      set(content "")
    endif()
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
  endforeach()
  if(NOT content STREQUAL "")
    _kelmora_write_batch("${batch_dir}" "${current_folder}" ${index} "${content}" batch_file)
    list(APPEND result ${batch_file})
    list(APPEND wanted ${batch_file})
  endif()
  math(EXPR last_group "${groups} - 1")
  foreach(group RANGE ${last_group})
    if(DEFINED group_${group})
      _kelmora_write_batch("${batch_dir}" "small_folders" ${group} "${group_${group}}" batch_file)
      list(APPEND result ${batch_file})
      list(APPEND wanted ${batch_file})
    endif()
  endforeach()
  # Batches of a layout that no longer exists would only confuse a reader of the build folder.
  file(GLOB stale ${batch_dir}/*.cpp)
  foreach(file IN LISTS stale)
    if(NOT file IN_LIST wanted)
      file(REMOVE ${file})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Writes one batch only when its text changed, so an unchanged batch is not compiled again.
function(_kelmora_write_batch dir folder index content out)
  string(REPLACE "/" "_" stem "${folder}")
  set(file ${dir}/${stem}_${index}.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT "// Generated by the build: one batch of ${folder}.\n${content}" @ONLY)
  set(${out} ${file} PARENT_SCOPE)
endfunction()
