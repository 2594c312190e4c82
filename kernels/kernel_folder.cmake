# stage_kernel_folder(<target> <source dir> <folder> <comment> [ALL])
# <target> makes <folder> a kernel folder: emptied, then given the *.ptx images and the registry
# file of <source dir>, again whenever one of them changes.
function(stage_kernel_folder target source_dir folder comment)
  file(GLOB files CONFIGURE_DEPENDS ${source_dir}/*.ptx)
  list(APPEND files ${source_dir}/registry)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${files} ${folder}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files}
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${target} ${ARGN} DEPENDS ${stamp})
endfunction()
