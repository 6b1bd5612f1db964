# The pictures and the window fonts, made at build time and embedded in vardel_ui.
#
# Fonts: the windows were designed for "MS Sans Serif" and "Verdana". Debian's
# Liberation Sans stands in for the first (its advance widths match the
# design's label widths at the same character height) with its vertical
# metrics changed so that its text cell is as tall as the design font's (13
# pixels at character heights 11 and 12: Qt rounds ascent and descent, 10 + 3);
# DejaVu Sans stands in for "Verdana" unchanged.
# Pictures: every ui/resources/<name>.svg is rasterised at 1x and 2x with
# those fonts.

set(art_dir ${CMAKE_CURRENT_BINARY_DIR}/artwork)
set(art_family "Vardel Window Sans")
set(art_ascender 1780)   # font units of 2048: 10 px above the baseline at 11 and 12 px
set(art_descender 480)   # 3 px below the baseline at 11 and 12 px

add_executable(artwork_tool ${CMAKE_CURRENT_SOURCE_DIR}/resources/tools/artwork_tool.cpp)
target_link_libraries(artwork_tool PRIVATE Qt6::Gui Qt6::Svg)

set(art_run ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
    $<TARGET_FILE:artwork_tool>)

# Each font is cut down to the characters the windows can show (Latin, Greek
# for the strain symbol, punctuation, arrows and mathematical signs): the full
# fonts' glyph and layout tables made loading them the largest part of the
# program's start-up. A character outside these ranges falls back to the
# desktop's fonts.
# fontTools does the cutting. A python3 earlier on the PATH (pyenv, a virtual
# environment) may lack it, so the first one that has it is preferred;
# -DPython3_EXECUTABLE=... chooses another.
function(art_python_has_fonttools result candidate)
  execute_process(COMMAND ${candidate} -c "import fontTools.subset"
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(failed)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
if(NOT Python3_EXECUTABLE)
  find_program(VARDEL_FONTTOOLS_PYTHON3 NAMES python3 VALIDATOR art_python_has_fonttools)
  if(VARDEL_FONTTOOLS_PYTHON3)
    set(Python3_EXECUTABLE ${VARDEL_FONTTOOLS_PYTHON3})
  endif()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import fontTools.subset"
  RESULT_VARIABLE art_no_fonttools OUTPUT_QUIET ERROR_QUIET)
if(art_no_fonttools)
  message(FATAL_ERROR "${Python3_EXECUTABLE} cannot import fontTools, which cuts the fonts down: "
    "install python3-fonttools (Debian) or run: ${Python3_EXECUTABLE} -m pip install fonttools")
endif()
set(art_subset ${Python3_EXECUTABLE} -m fontTools.subset
  --unicodes=U+0020-007E,U+00A0-024F,U+0370-03FF,U+2000-206F,U+20AC,U+2100-214F,U+2190-21FF,U+2200-22FF,U+25A0-25FF
  --layout-features=* --name-IDs=* --name-languages=* --name-legacy
  --notdef-outline --glyph-names --recommended-glyphs --drop-tables+=FFTM)

set(art_fonts)
foreach(style Regular Bold)
  vardel_find_font(art_liberation_${style} LiberationSans-${style}.ttf "Liberation Sans"
    "fonts-liberation (Debian)")
  set(subset ${art_dir}/fonts/LiberationSans-${style}.subset.ttf)
  set(out ${art_dir}/fonts/VardelWindowSans-${style}.ttf)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${art_dir}/fonts
    COMMAND ${art_subset} ${art_liberation_${style}} --output-file=${subset}
    COMMAND ${art_run} font ${subset} ${out} ${art_family} ${art_ascender} ${art_descender}
    DEPENDS artwork_tool ${art_liberation_${style}}
    COMMENT "Embedding font VardelWindowSans-${style}.ttf"
    VERBATIM)
  list(APPEND art_fonts ${out})
endforeach()
# Only the bold face: the one "Verdana" text of the windows is bold.
foreach(file DejaVuSans-Bold)
  vardel_find_font(art_dejavu_${file} ${file}.ttf "DejaVu Sans" "fonts-dejavu-core (Debian)")
  set(out ${art_dir}/fonts/${file}.ttf)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${art_dir}/fonts
    COMMAND ${art_subset} ${art_dejavu_${file}} --output-file=${out}
    DEPENDS ${art_dejavu_${file}}
    COMMENT "Embedding font ${file}.ttf"
    VERBATIM)
  list(APPEND art_fonts ${out})
endforeach()

set(art_pictures)
foreach(picture Image1:812:428 Image2:256:284 Image3:256:284 Image4:256:284 PaperGlyph:50:50 MAINICON:32:32)
  string(REPLACE ":" ";" picture ${picture})
  list(GET picture 0 name)
  list(GET picture 1 width)
  list(GET picture 2 height)
  set(svg ${CMAKE_CURRENT_SOURCE_DIR}/resources/${name}.svg)
  foreach(scale 1 2)
    if(scale EQUAL 1)
      set(out ${art_dir}/pictures/${name}.png)
    else()
      set(out ${art_dir}/pictures/${name}@2x.png)
    endif()
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${art_dir}/pictures
      COMMAND ${art_run} render ${svg} ${out} ${width} ${height} ${scale} ${art_fonts}
      DEPENDS artwork_tool ${svg} ${art_fonts}
      COMMENT "Rasterising ${name} at ${scale}x"
      VERBATIM)
    list(APPEND art_pictures ${out})
  endforeach()
endforeach()

# Stored uncompressed: the fonts are read at every start, and inflating them
# cost more than the start-up budget allows; the PNGs are compressed already.
qt_add_resources(vardel_ui "artwork"
  PREFIX "/"
  BASE ${art_dir}
  OPTIONS -no-compress
  FILES ${art_fonts} ${art_pictures})
