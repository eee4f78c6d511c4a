# Fails when a source of the layer in ZUV_CHECK_DIR includes a header of a layer above it
# (ZUV_CHECK_ABOVE, a list of folder names under src). Every layer compiles with the one include
# root src/, so the compiler alone would not refuse such an include.
# Run at configure time (include) and by CTest (cmake -P).
file(GLOB_RECURSE _zuv_sources "${ZUV_CHECK_DIR}/*.h" "${ZUV_CHECK_DIR}/*.cpp")
string(REPLACE ";" "|" _zuv_above "${ZUV_CHECK_ABOVE}")
set(_zuv_offending)
foreach(_zuv_file IN LISTS _zuv_sources)
  file(STRINGS "${_zuv_file}" _zuv_lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${_zuv_above})/")
  foreach(_zuv_line IN LISTS _zuv_lines)
    list(APPEND _zuv_offending "${_zuv_file}: ${_zuv_line}")
  endforeach()
endforeach()
if(_zuv_offending)
  list(JOIN _zuv_offending "\n  " _zuv_text)
  message(FATAL_ERROR "A layer includes a header of a layer above it:\n  ${_zuv_text}")
endif()
