# Embeds the front end's build output (the build folder's dist/) into the executable as the asset table.
#
# After the front end is built, the host tool embed_assets compresses every file of
# ${VINTREL_DIST_DIR} with Brotli and writes an assembly file that pulls the blobs in with
# .incbin, plus the sorted index of keys. Both are compiled into vintrel_assets.

set(VINTREL_ASSET_BROTLI_QUALITY 11 CACHE STRING "Brotli quality (0-11) of the embedded front end")

pkg_check_modules(EMBED_ASSETS_DEPS REQUIRED IMPORTED_TARGET libbrotlienc glib-2.0)

add_executable(embed_assets
  ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/assets/content_sniff.cpp)
target_include_directories(embed_assets PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(embed_assets PRIVATE PkgConfig::EMBED_ASSETS_DEPS Threads::Threads)

set(VINTREL_ASSETS_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated/assets)
set(VINTREL_ASSETS_OUTPUTS
  ${VINTREL_ASSETS_GENERATED_DIR}/embedded_assets.s
  ${VINTREL_ASSETS_GENERATED_DIR}/embedded_assets.cpp)

# Keyed on the front-end stamp: the listing of dist/ changes only when the front end is rebuilt.
# The assembly file is rewritten on every run, so its .incbin blobs are always assembled anew.
add_custom_command(
  OUTPUT ${VINTREL_ASSETS_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VINTREL_ASSETS_GENERATED_DIR}
  COMMAND embed_assets ${VINTREL_DIST_DIR} ${VINTREL_ASSETS_GENERATED_DIR}
          ${VINTREL_ASSET_BROTLI_QUALITY}
  DEPENDS embed_assets ${VINTREL_FRONTEND_STAMP}
  COMMENT "Embedding the front end"
  VERBATIM)

add_library(vintrel_assets STATIC ${VINTREL_ASSETS_OUTPUTS})
set_source_files_properties(${VINTREL_ASSETS_GENERATED_DIR}/embedded_assets.s
  PROPERTIES LANGUAGE ASM)
target_include_directories(vintrel_assets PRIVATE ${CMAKE_SOURCE_DIR}/src)
add_dependencies(vintrel_assets frontend)

# The tests compare the embedded table with the folder it was made from.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/tests/embedded_assets_source.hpp
  CONTENT "#pragma once\n\n// Written by cmake/EmbedAssets.cmake.\nnamespace vintrel_test {\n\ninline constexpr const char* kEmbeddedDistDir = \"@VINTREL_DIST_DIR@\";\n\n}  // namespace vintrel_test\n"
  @ONLY)
