# The method's full paper: render_paper lays out paper/paper.html with its SVG
# figures as an A4 PDF at build time, and the PDF is embedded as the raw-data
# resource ":/rcdata/DOC1" (looked up by name without regard to case).
find_package(Qt6 REQUIRED COMPONENTS Gui Svg)

set(paper_dir ${CMAKE_CURRENT_SOURCE_DIR}/resources/paper)
set(paper_pdf ${CMAKE_CURRENT_BINARY_DIR}/paper/DOC1)
# The paper is set in DejaVu Serif with DejaVu Sans headings; the renderer
# reads all six faces from one folder.
set(paper_fonts)
foreach(file DejaVuSerif DejaVuSerif-Bold DejaVuSerif-Italic DejaVuSerif-BoldItalic DejaVuSans DejaVuSans-Bold)
  string(REGEX REPLACE "^DejaVu(Serif|Sans).*" "DejaVu \\1" family ${file})
  vardel_find_font(paper_font_${file} ${file}.ttf "${family}" "fonts-dejavu-core and fonts-dejavu-extra (Debian)")
  list(APPEND paper_fonts ${paper_font_${file}})
endforeach()
list(GET paper_fonts 0 paper_font_first)
get_filename_component(paper_font_dir ${paper_font_first} DIRECTORY)
foreach(font IN LISTS paper_fonts)
  get_filename_component(folder ${font} DIRECTORY)
  if(NOT folder STREQUAL paper_font_dir)
    message(FATAL_ERROR "The paper's fonts must share one folder: ${font} is not in ${paper_font_dir}.")
  endif()
endforeach()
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
  DEPENDS vardel_render_paper ${paper_sources} ${paper_fonts}
  COMMENT "Rendering the method's paper"
  VERBATIM)

set_source_files_properties(${paper_pdf} PROPERTIES QT_RESOURCE_ALIAS DOC1 GENERATED TRUE)
qt_add_resources(vardel_ui "paper"
  PREFIX "/rcdata"
  BASE ${CMAKE_CURRENT_BINARY_DIR}/paper
  OPTIONS --no-compress
  FILES ${paper_pdf})
