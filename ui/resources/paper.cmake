# The method's full paper: render_paper lays out paper/paper.html with its SVG
# figures as an A4 PDF at build time, and the PDF is embedded as the raw-data
# resource ":/rcdata/DOC1" (looked up by name without regard to case).
find_package(Qt6 REQUIRED COMPONENTS Gui Svg)

set(paper_dir ${CMAKE_CURRENT_SOURCE_DIR}/resources/paper)
set(paper_pdf ${CMAKE_CURRENT_BINARY_DIR}/paper/DOC1)
set(paper_font_dir /usr/share/fonts/truetype/dejavu)
file(GLOB paper_sources CONFIGURE_DEPENDS ${paper_dir}/*.html ${paper_dir}/*.svg)

add_executable(vardel_render_paper ${paper_dir}/render_paper.cpp)
target_link_libraries(vardel_render_paper PRIVATE Qt6::Gui Qt6::Svg)

# TZ=UTC keeps the length of the stamped date fixed (the tool then overwrites
# its digits) and QT_HASH_SEED=0 the order in which the fonts are written.
# A sanitizer build of the tool must not fail over its exit leaks.
add_custom_command(
  OUTPUT ${paper_pdf}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/paper
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen QT_HASH_SEED=0 TZ=UTC ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:vardel_render_paper> ${paper_dir} ${paper_font_dir} ${paper_pdf}
  DEPENDS vardel_render_paper ${paper_sources}
  COMMENT "Rendering the method's paper"
  VERBATIM)

set_source_files_properties(${paper_pdf} PROPERTIES QT_RESOURCE_ALIAS DOC1 GENERATED TRUE)
qt_add_resources(vardel_ui "paper"
  PREFIX "/rcdata"
  BASE ${CMAKE_CURRENT_BINARY_DIR}/paper
  OPTIONS --no-compress
  FILES ${paper_pdf})
