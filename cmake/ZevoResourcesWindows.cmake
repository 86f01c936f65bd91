# zevo_add_resources_windows(target rc): compiles a program's .rc script with windres
# and links the result into the program as real PE resources. Files the script names
# (icons, cursors, bitmaps) are found beside the script, as on Linux.
function(zevo_add_resources_windows target rc)
  get_filename_component(rc ${rc} ABSOLUTE)
  get_filename_component(rc_dir ${rc} DIRECTORY)
  set_source_files_properties(${rc} PROPERTIES LANGUAGE RC
    COMPILE_OPTIONS "--include-dir=${rc_dir};--codepage=65001")
  target_sources(${target} PRIVATE ${rc})
endfunction()
