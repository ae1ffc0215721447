# The layering of the source tree, read from the includes: the shared
# libraries include no renderer header (software or OpenGL) but the shared
# helpers, the OpenGL renderer no software renderer header but those, and
# src/platform and src/scriptvm include nothing of the other
# modules. Run with -DSOURCE_DIR=<repository>/src; fails with the offending
# lines.

# Renderer headers that shared code may include: the shared geometry helpers.
set(shared_helpers renderer/r_geometry.h renderer/r_subsectorgrid.h)
# Lines still waiting for their hook, each "file:header" (none).
set(known_exceptions)

set(offences)
foreach(folder Base resources actordef play game sound scripting)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(renderer|OPENGL)/")
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    foreach(l ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${l}")
      list(FIND shared_helpers "${header}" helper)
      list(FIND known_exceptions "${rel}:${header}" known)
      if(helper EQUAL -1 AND known EQUAL -1)
        list(APPEND offences "src/${rel}: ${l}")
      endif()
    endforeach()
  endforeach()
endforeach()
# The OpenGL renderer includes of the software renderer only the helpers
# that both programs link.
set(opengl_helpers ${shared_helpers} renderer/r_sectorlook.h renderer/r_aspect.h renderer/r_viewpoint.h
  renderer/r_dynamiclights.h renderer/r_sprites.h renderer/r_texturelumps.h renderer/r_colormap.h
  renderer/r_interpolate.h renderer/r_rendercmds.h renderer/r_precalc.h renderer/r_lighttables.h)
file(GLOB_RECURSE files ${SOURCE_DIR}/OPENGL/*.cpp ${SOURCE_DIR}/OPENGL/*.h)
foreach(f ${files})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"renderer/")
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
  foreach(l ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${l}")
    list(FIND opengl_helpers "${header}" helper)
    if(helper EQUAL -1)
      list(APPEND offences "src/${rel}: ${l}")
    endif()
  endforeach()
endforeach()
foreach(folder platform scriptvm)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    foreach(l ${lines})
      if(NOT l MATCHES "#[ \t]*include[ \t]*\"${folder}/")
        list(APPEND offences "src/${rel}: ${l}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "Includes across the layers:\n${text}")
endif()
message(STATUS "include check: the layers hold")
