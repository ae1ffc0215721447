# The layering of the source tree, read from the includes. Every folder of
# src/ is a layer of the stack below (the README's developer section tells
# what each holds); a file includes headers of its own layer and of the
# layers below it, never of a layer above. Folders of one rank include
# nothing of each other, but for the two folders of one layer. Of the renderer folder, the shared libraries
# include nothing; the OpenGL renderer only the helpers both programs link.
#
# Run with -DSOURCE_DIR=<repository>/src; prints the number of upward
# include lines and fails with each one.

# Rank of each folder, lowest first. The actor tables (actordef) and the
# play routines they name (play) are one layer: its two folders include
# each other.
set(layer_platform 0)
set(layer_scriptvm 0)
set(layer_Base 1)
set(layer_resources 2)
set(layer_actordef 3)
set(layer_play 3)
set(layer_sound 4)
set(layer_game 5)
set(layer_scripting 6)
set(layer_renderer 7)
set(layer_OPENGL 7)
set(one_layer actordef play)
set(layers platform scriptvm Base resources actordef play sound game scripting renderer OPENGL)

# Renderer headers that the OpenGL renderer may include: the helpers that
# both programs link.
set(opengl_helpers renderer/r_geometry.h renderer/r_subsectorgrid.h renderer/r_sectorlook.h renderer/r_aspect.h
  renderer/r_viewpoint.h renderer/r_dynamiclights.h renderer/r_sprites.h renderer/r_texturelumps.h
  renderer/r_colormap.h renderer/r_interpolate.h renderer/r_rendercmds.h renderer/r_precalc.h renderer/r_lighttables.h
  renderer/r_nearestgrid.h)

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(offences)
set(upward 0)
foreach(folder ${layers})
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.h)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    foreach(l ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${l}")
      if(NOT header MATCHES "^([A-Za-z0-9_]+)/")
        # Every include names the folder of src/ that holds the header.
        list(APPEND offences "src/${rel}: ${l} (no folder)")
        continue()
      endif()
      set(to ${CMAKE_MATCH_1})
      if(to STREQUAL folder)
        continue()
      endif()
      if(NOT DEFINED layer_${to})
        list(APPEND offences "src/${rel}: ${l} (no layer ${to})")
        continue()
      endif()
      set(bad FALSE)
      if(folder STREQUAL "OPENGL" AND to STREQUAL "renderer")
        list(FIND opengl_helpers "${header}" helper)
        if(helper EQUAL -1)
          set(bad TRUE)
        endif()
      elseif(NOT layer_${to} LESS layer_${folder})
        list(FIND one_layer ${folder} from_shared)
        list(FIND one_layer ${to} to_shared)
        if(from_shared EQUAL -1 OR to_shared EQUAL -1)
          set(bad TRUE)
        endif()
      endif()
      if(bad)
        math(EXPR upward "${upward} + 1")
        list(APPEND offences "src/${rel}: ${l}")
      endif()
    endforeach()
  endforeach()
endforeach()

message(STATUS "include check: ${upward} upward include lines")
if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "Includes across the layers:\n${text}")
endif()
message(STATUS "include check: the layers hold")
