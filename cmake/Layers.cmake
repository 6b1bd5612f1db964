# The layers, enforced by the build: each library's include root holds its
# own folder alone (a link into the sources under the build tree), so a file
# can include only the folders of the libraries its target links.
#   vardel_include_root(vardel_survey survey)
#     -> <build>/include/vardel_survey/survey -> <sources>/survey, PUBLIC
function(vardel_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
