# Third-party libraries. Native builds take Debian's packages; the Windows
# cross build (cmake/mingw-w64-x86_64.cmake) provides the header-only ones
# through its own include folder and zlib from the MinGW package.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)

if(WIN32)
  # nlohmann/json and CLI11 are header-only here; their headers come from
  # the toolchain's include folder, and so do fmt's. fmt's library part is
  # compiled once from Debian's source package (scripts/fetch-fmt.sh puts it
  # in .deps/fmt): in its header-only mode every file that formats would
  # compile the whole formatting code again, several seconds a file.
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set(CAIRNKEEP_FMT_DIR "${PROJECT_SOURCE_DIR}/.deps/fmt" CACHE PATH "fmt 9.1.0 source folder")
  if(NOT EXISTS "${CAIRNKEEP_FMT_DIR}/src/format.cc")
    message(FATAL_ERROR "fmt's source is missing in ${CAIRNKEEP_FMT_DIR}: run scripts/install-deps.sh "
                        "(or scripts/fetch-fmt.sh)")
  endif()
  add_library(cairnkeep_fmt STATIC ${CAIRNKEEP_FMT_DIR}/src/format.cc)
  target_include_directories(cairnkeep_fmt SYSTEM PRIVATE ${CAIRNKEEP_FMT_DIR}/include)
  # Third-party code: its own warnings are not ours to fix.
  target_compile_options(cairnkeep_fmt PRIVATE -w)
  add_library(cairnkeep_crypto INTERFACE)
  target_link_libraries(cairnkeep_crypto INTERFACE bcrypt)
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  find_package(fmt REQUIRED)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  find_package(PkgConfig REQUIRED)
  
  pkg_check_modules(LIBDEFLATE IMPORTED_TARGET libdeflate)
  add_library(cairnkeep_fmt INTERFACE)
  target_link_libraries(cairnkeep_fmt INTERFACE fmt::fmt)
  add_library(cairnkeep_crypto INTERFACE)
  target_link_libraries(cairnkeep_crypto INTERFACE OpenSSL::Crypto)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Spng.cmake)
