# Third-party libraries. Native builds take Debian's packages; the Windows
# cross build (cmake/mingw-w64-x86_64.cmake) provides the header-only ones
# through its own include folder and zlib from the MinGW package.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)

if(WIN32)
  # nlohmann/json, fmt and CLI11 are header-only here; their headers come
  # from the toolchain's include folder.
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  add_library(cairnkeep_fmt INTERFACE)
  target_compile_definitions(cairnkeep_fmt INTERFACE FMT_HEADER_ONLY)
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
