# Precompiled headers: the standard library, Qt and GoogleTest headers that nearly every source
# includes, parsed once instead of once per source. Only headers from outside the project go in,
# so an edit to the project's own headers never rebuilds them.
# GCC writes a different precompiled header in every build, so a compiler cache would miss every
# source compiled with one: a build through a cache (a compiler launcher) goes without by default.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(_zuv_pch_default OFF)
else()
  set(_zuv_pch_default ON)
endif()
option(ZUV_PCH "Precompile the common standard library, Qt and GoogleTest headers" ${_zuv_pch_default})

set(ZUV_PCH_CORE
  <algorithm> <array> <cmath> <cstring> <functional> <limits> <memory> <optional> <utility> <vector>
  <QBuffer> <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QIODevice> <QList> <QSet>
  <QString> <QStringList> <QtEndian>)
set(ZUV_PCH_TESTS ${ZUV_PCH_CORE} <gtest/gtest.h>)

# zuv_precompile_headers(<target> CORE|TESTS) precompiles that set of headers for the target.
# zuv_precompile_headers(<target> REUSE_FROM <other>) uses the other target's instead: building one
# takes as long as several sources. The compiler takes a precompiled header only where the options
# and the macros it was built with agree (otherwise -Winvalid-pch warns and the headers are parsed
# as text), so a target shares one where it differs only in macros these headers never test
# (QT_GUI_LIB, ...).
function(zuv_precompile_headers target)
  if(NOT ZUV_PCH)
    return()
  endif()
  if(ARGV1 STREQUAL "REUSE_FROM")
    target_precompile_headers(${target} REUSE_FROM ${ARGV2})
  else()
    target_precompile_headers(${target} PRIVATE ${ZUV_PCH_${ARGV1}})
  endif()
  # Loading a precompiled header takes longer than compiling the moc output of a target without
  # Qt objects, which is empty.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
