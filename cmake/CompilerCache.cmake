# Compiles through ccache when it is installed. The cache lives outside the
# source tree (ccache's own default, ~/.cache/ccache), so a fresh clone on the
# same machine starts warm. Paths below the source folder are hashed relative
# to it, so two checkouts in different folders share their entries.
find_program(CAIRNKEEP_CCACHE ccache)
if(CAIRNKEEP_CCACHE)
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CAIRNKEEP_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
