# libspng, the PNG decoder for world icons (untrusted input), as the target
# cairnkeep_spng. Native builds link Debian's libspng-dev. The Windows build,
# and any build with CAIRNKEEP_SPNG_FROM_SOURCE (the fuzz build, so that the
# decoder itself is instrumented), compile Debian's source package, which
# scripts/fetch-spng.sh puts in .deps/spng.
option(CAIRNKEEP_SPNG_FROM_SOURCE "Compile libspng from .deps/spng instead of linking the system's" OFF)
set(CAIRNKEEP_SPNG_DIR "${PROJECT_SOURCE_DIR}/.deps/spng" CACHE PATH "libspng 0.7.3 source folder")

if(WIN32 OR CAIRNKEEP_SPNG_FROM_SOURCE)
  if(NOT EXISTS "${CAIRNKEEP_SPNG_DIR}/spng/spng.c")
    message(FATAL_ERROR "libspng's source is missing in ${CAIRNKEEP_SPNG_DIR}: run scripts/install-deps.sh "
                        "(or scripts/fetch-spng.sh)")
  endif()
  add_library(cairnkeep_spng STATIC ${CAIRNKEEP_SPNG_DIR}/spng/spng.c)
  target_include_directories(cairnkeep_spng SYSTEM PUBLIC ${CAIRNKEEP_SPNG_DIR}/spng)
  # A static library: no DLL import or export markers.
  target_compile_definitions(cairnkeep_spng PUBLIC SPNG_STATIC)
  target_link_libraries(cairnkeep_spng PRIVATE ZLIB::ZLIB)
  # Third-party code: its own warnings are not ours to fix.
  target_compile_options(cairnkeep_spng PRIVATE -w)
else()
  pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
  add_library(cairnkeep_spng INTERFACE)
  target_link_libraries(cairnkeep_spng INTERFACE PkgConfig::SPNG)
endif()
