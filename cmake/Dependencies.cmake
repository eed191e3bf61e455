# Platform libraries of the plugin: OpenGL, the GLEW loader, and on Linux the
# EGL/GLX context queries. Provides the interface target `lumen_gl` and the
# function lumen_export_only_entry_points().

add_library(lumen_gl INTERFACE)

if(WIN32)
  # GLEW is built statically from Debian's source package by the Windows build
  # (see cmake/mingw-w64-x86_64.cmake and scripts/windows/).
  if(NOT LUMEN_GLEW_ROOT)
    message(FATAL_ERROR "LUMEN_GLEW_ROOT must point at the static GLEW build")
  endif()
  target_include_directories(lumen_gl INTERFACE ${LUMEN_GLEW_ROOT}/include)
  target_compile_definitions(lumen_gl INTERFACE GLEW_STATIC)
  target_link_libraries(lumen_gl INTERFACE ${LUMEN_GLEW_ROOT}/lib/libglew32.a opengl32 gdi32 user32)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
  pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
  target_link_libraries(lumen_gl INTERFACE PkgConfig::GLEW PkgConfig::EGL OpenGL::GL ${CMAKE_DL_LIBS})
endif()

function(lumen_export_only_entry_points target)
  if(WIN32)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/plugin/KorLumenDrifter.def)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  else()
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${CMAKE_SOURCE_DIR}/plugin/exports.map -Wl,--no-undefined)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/plugin/exports.map)
  endif()
endfunction()
