# Dear ImGui 1.86 from Debian's source package (scripts/fetch-imgui.sh puts it
# in .deps/imgui), compiled here as static libraries so that Linux and Windows
# draw with the same code:
#   cairnkeep_imgui          the core, with our configuration header
#                            (ui/imgui_user_config.hpp: a failed ImGui
#                            assertion throws, so a misuse fails one test),
#                            and the item hooks that let a test find
#                            widgets (ui/imgui_support/item_hooks.cpp)
#   cairnkeep_imgui_backend  the OpenGL 3 renderer and the platform backend:
#                            SDL2 on Linux, Win32 on Windows
set(CAIRNKEEP_IMGUI_DIR "${PROJECT_SOURCE_DIR}/.deps/imgui" CACHE PATH "Dear ImGui 1.86 source folder")
if(NOT EXISTS "${CAIRNKEEP_IMGUI_DIR}/imgui.cpp")
  message(FATAL_ERROR "Dear ImGui's source is missing in ${CAIRNKEEP_IMGUI_DIR}: run scripts/install-deps.sh "
                      "(or scripts/fetch-imgui.sh), or configure with -DCAIRNKEEP_BUILD_GUI=OFF")
endif()

add_library(cairnkeep_imgui STATIC
  ${CAIRNKEEP_IMGUI_DIR}/imgui.cpp
  ${CAIRNKEEP_IMGUI_DIR}/imgui_draw.cpp
  ${CAIRNKEEP_IMGUI_DIR}/imgui_tables.cpp
  ${CAIRNKEEP_IMGUI_DIR}/imgui_widgets.cpp
  ${PROJECT_SOURCE_DIR}/ui/imgui_support/item_hooks.cpp)
# The ImGui headers are system headers to us: their warnings are not ours.
target_include_directories(cairnkeep_imgui SYSTEM PUBLIC ${CAIRNKEEP_IMGUI_DIR} ${CAIRNKEEP_IMGUI_DIR}/backends)
target_include_directories(cairnkeep_imgui PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(cairnkeep_imgui PUBLIC IMGUI_USER_CONFIG="ui/imgui_user_config.hpp"
                                                  IMGUI_DISABLE_OBSOLETE_FUNCTIONS)
# Third-party code: its own warnings are not ours to fix.
target_compile_options(cairnkeep_imgui PRIVATE -w)

if(WIN32)
  add_library(cairnkeep_imgui_backend STATIC
    ${CAIRNKEEP_IMGUI_DIR}/backends/imgui_impl_win32.cpp
    ${CAIRNKEEP_IMGUI_DIR}/backends/imgui_impl_opengl3.cpp)
  target_link_libraries(cairnkeep_imgui_backend PUBLIC cairnkeep_imgui opengl32 dwmapi imm32 winmm)
  target_compile_options(cairnkeep_imgui_backend PRIVATE -w)
else()
  find_package(SDL2 REQUIRED)
  add_library(cairnkeep_imgui_backend STATIC
    ${CAIRNKEEP_IMGUI_DIR}/backends/imgui_impl_sdl.cpp
    ${CAIRNKEEP_IMGUI_DIR}/backends/imgui_impl_opengl3.cpp)
  if(TARGET SDL2::SDL2)
    target_link_libraries(cairnkeep_imgui_backend PUBLIC cairnkeep_imgui SDL2::SDL2 ${CMAKE_DL_LIBS})
  else()
    target_include_directories(cairnkeep_imgui_backend SYSTEM PUBLIC ${SDL2_INCLUDE_DIRS})
    target_link_libraries(cairnkeep_imgui_backend PUBLIC cairnkeep_imgui ${SDL2_LIBRARIES} ${CMAKE_DL_LIBS})
  endif()
  target_compile_options(cairnkeep_imgui_backend PRIVATE -w)
endif()
