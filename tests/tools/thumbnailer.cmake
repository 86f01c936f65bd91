# The desktop's thumbnailer end to end: the command the installed zevo.thumbnailer file
# names, with its %s %i %o filled in as a thumbnail service does, writes a PNG SIZE wide
# of what the viewer's 632 x 453 window shows at the default view (at SIZE 632 the very
# picture the window shows: the top 453 rows of the 632 x 456 surface `zvo render`
# draws as the viewer does; smaller ones that picture scaled down); the file is
# installed where the freedesktop thumbnail standard looks.
# Arguments: -DZVO=<zvo> -DDIR=<scratch folder> -DBUILD=<build tree> -DSOURCE=<source tree>
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: status ${status}\n${out}${err}")
  endif()
endfunction()

# PNG width and height from the IHDR chunk.
function(png_size file width height)
  file(READ ${file} header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${file} is no PNG")
  endif()
  string(SUBSTRING "${header}" 32 8 w)
  string(SUBSTRING "${header}" 40 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  set(${width} ${w} PARENT_SCOPE)
  set(${height} ${h} PARENT_SCOPE)
endfunction()

# The thumbnailer entry.
file(STRINGS ${SOURCE}/desktop/zevo.thumbnailer entry)
set(exec "")
foreach(line IN LISTS entry)
  if(line MATCHES "^Exec=(.*)$")
    set(exec "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^TryExec=(.*)$")
    set(try "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^MimeType=(.*)$")
    set(types "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT entry MATCHES "^\\[Thumbnailer Entry\\]" OR NOT try STREQUAL "zvo" OR NOT types MATCHES "(^|;)application/x-zvo;")
  message(FATAL_ERROR "zevo.thumbnailer: no [Thumbnailer Entry] for zvo and application/x-zvo:\n${entry}")
endif()

run(${ZVO} demo -o ${DIR}/demo.zvo)
foreach(size 128 250 632)
  set(command "${exec}")
  string(REPLACE "%s" "${size}" command "${command}")
  string(REPLACE "%i" "${DIR}/demo.zvo" command "${command}")
  string(REPLACE "%o" "${DIR}/thumb${size}.png" command "${command}")
  separate_arguments(command UNIX_COMMAND "${command}")
  list(POP_FRONT command program)
  if(NOT program STREQUAL "zvo")
    message(FATAL_ERROR "the thumbnailer runs '${program}', not zvo")
  endif()
  file(WRITE ${DIR}/thumb${size}.png "left by an earlier attempt")  # replaced, as the services expect
  run(${ZVO} ${command})
  png_size(${DIR}/thumb${size}.png width height)
  math(EXPR expected_height "(${size} * 453 + 316) / 632")
  if(NOT width EQUAL size OR NOT height EQUAL expected_height)
    message(FATAL_ERROR "thumbnail -s ${size} is ${width} x ${height}, not ${size} x ${expected_height}")
  endif()
endforeach()
# The viewer's window at the default view: its surface (the client size rounded up to
# multiples of 4) as the renderer draws it, the top left 632 x 453 of it shown.
find_program(CONVERT convert)
find_program(COMPARE compare)
if(NOT CONVERT OR NOT COMPARE)
  message(FATAL_ERROR "ImageMagick's convert and compare are missing (scripts/setup installs them)")
endif()
run(${ZVO} render ${DIR}/demo.zvo -o ${DIR}/surface.png --size 632x456)
run(${CONVERT} ${DIR}/surface.png -crop 632x453+0+0 +repage ${DIR}/window.png)
execute_process(COMMAND ${COMPARE} -metric AE ${DIR}/thumb632.png ${DIR}/window.png null:
                ERROR_VARIABLE different RESULT_VARIABLE ignored)
if(NOT different STREQUAL "0")
  message(FATAL_ERROR "the 632-pixel thumbnail is not what the viewer's window shows (${different} pixels differ)")
endif()
# A small thumbnail spans the same angles: the window's picture scaled down differs from
# it only by the scaling (about 2 % of the range on average; a thumbnail drawn at the
# window's focal length, which shows a seventh of the angle, differs by 15 %).
run(${CONVERT} ${DIR}/window.png -resize 128x92! ${DIR}/window128.png)
execute_process(COMMAND ${COMPARE} -metric MAE ${DIR}/thumb128.png ${DIR}/window128.png null:
                ERROR_VARIABLE difference RESULT_VARIABLE ignored)
if(NOT difference MATCHES "\\(([0-9.e-]+)\\)")
  message(FATAL_ERROR "compare gave no difference: ${difference}")
endif()
if(CMAKE_MATCH_1 GREATER 0.05)
  message(FATAL_ERROR "the 128-pixel thumbnail is not the window's view scaled down (mean difference ${CMAKE_MATCH_1})")
endif()

# Installed where thumbnail services look: $XDG_DATA_DIRS/thumbnailers.
set(ENV{DESTDIR} ${DIR}/root)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix /usr)
if(NOT EXISTS ${DIR}/root/usr/share/thumbnailers/zevo.thumbnailer)
  message(FATAL_ERROR "zevo.thumbnailer is not installed in share/thumbnailers")
endif()
file(READ ${DIR}/root/usr/share/applications/zevo.desktop desktop)
if(NOT desktop MATCHES "MimeType=[^\n]*image/jpeg;" OR NOT desktop MATCHES "MimeType=[^\n]*image/png;")
  message(FATAL_ERROR "the desktop entry does not offer to open JPEG and PNG photos")
endif()
file(REMOVE_RECURSE ${DIR})
