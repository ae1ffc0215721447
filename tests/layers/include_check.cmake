# The layering of the source tree, read from the includes. Every folder of
# src/ is a layer of the stack below (the README's developer section tells
# what each holds); a file includes headers of its own layer and of the
# layers below it, never of a layer above. Layers of one rank include
# nothing of each other. Of the renderer folder, the shared libraries
# include nothing; the OpenGL renderer only the helpers both programs link.
#
# Run with -DSOURCE_DIR=<repository>/src; prints the number of upward
# include lines and fails with each one that is not a known exception, and
# with each known exception that is gone (remove it from the list).

# Rank of each folder, lowest first.
set(layer_platform 0)
set(layer_scriptvm 0)
set(layer_Base 1)
set(layer_resources 2)
set(layer_sound 3)
set(layer_actordef 4)
set(layer_play 5)
set(layer_game 6)
set(layer_scripting 7)
set(layer_renderer 8)
set(layer_OPENGL 8)
set(layers platform scriptvm Base resources sound actordef play game scripting renderer OPENGL)

# Upward lines still waiting for their hook or move, each "file:header"
# (paths below src/). This list only shrinks.
set(known_exceptions
  Base/c_con_links.cpp:game/d_main.h
  Base/i_input.cpp:game/d_main.h
  Base/m_crc32.cpp:resources/w_wad.h
  actordef/deh_actions.cpp:game/zorv_dialog.h
  actordef/deh_base.cpp:game/d_strings.h
  actordef/deh_settings.cpp:game/d_main.h
  actordef/deh_actions.cpp:play/p_actions.h
  actordef/deh_actions.cpp:play/p_enemy.h
  actordef/deh_main.cpp:play/p_inter.h
  actordef/deh_main.cpp:play/p_pspr.h
  actordef/deh_settings.cpp:play/p_inter.h
  actordef/deh_settings.cpp:play/p_pspr.h
  actordef/info.cpp:play/p_enemy.h
  actordef/info.cpp:play/p_mobj_h.h
  actordef/info_common.cpp:play/p_mobj_h.h
  actordef/p_aaptr.cpp:play/d_player.h
  actordef/p_aaptr.cpp:play/p_map.h
  actordef/p_customparams.cpp:play/p_mobj_h.h
  actordef/sc_defwriter.cpp:play/p_pspr.h
  actordef/sc_evaluate_actor.cpp:play/p_flags.h
  actordef/sc_evaluate_actor.cpp:play/p_setup.h
  actordef/sc_evaluate_actor.cpp:play/p_tick.h
  actordef/sc_params.cpp:play/p_mobj_h.h
  actordef/sc_states.cpp:play/p_mobj_h.h
  actordef/deh_actions.cpp:scripting/psi_actions.h
  actordef/sc_evaluate_actor.cpp:scripting/psi_globals.h
  actordef/sc_params.cpp:scripting/psi_globals.h
  game/g_game.cpp:scripting/psi_globals.h
  game/g_save.cpp:scripting/psi_globals.h
  play/p_doors.cpp:game/d_strings.h
  play/p_enemy.cpp:game/d_main.h
  play/p_enemy.cpp:game/d_net.h
  play/p_inter.cpp:game/d_strings.h
  play/p_mapthing.cpp:game/d_main.h
  play/p_spec.cpp:game/d_strings.h
  play/p_tick.cpp:game/m_menu.h
  resources/sc_voxeldefs.cpp:actordef/info.h
  resources/sc_voxeldefs.cpp:actordef/info_common.h
  resources/sc_voxeldefs.cpp:actordef/sc_engine.h
  resources/sc_voxeldefs.cpp:actordef/sc_preprocess.h
  resources/sc_voxeldefs.cpp:actordef/sc_states.h
  resources/sc_voxeldefs.cpp:actordef/sc_tokens.h
  resources/vx_voxelmodel.cpp:actordef/sc_engine.h
  resources/w_autoload.cpp:actordef/sc_engine.h
  resources/w_wad.cpp:sound/sounds.h
  resources/zorv_xlat_wad.cpp:sound/converter/xmi_core.h
  resources/zorv_xlat_wad.cpp:sound/converter/xmi_lib.h
  resources/zorv_xlat_wad.cpp:sound/zorv_sounds.h
  sound/s_sound.cpp:actordef/info_h.h
  sound/zorv_sounds.cpp:actordef/info_common.h
  sound/s_music.cpp:game/d_main.h
  sound/s_sound.cpp:play/p_mobj.h
  sound/s_sound.cpp:play/p_tick.h
  sound/s_sound.h:play/d_player.h
  sound/s_sound.h:play/p_mobj_h.h
  sound/zorv_sounds.cpp:play/p_mobj.h
)

# Renderer headers that the OpenGL renderer may include: the helpers that
# both programs link.
set(opengl_helpers renderer/r_geometry.h renderer/r_subsectorgrid.h renderer/r_sectorlook.h renderer/r_aspect.h
  renderer/r_viewpoint.h renderer/r_dynamiclights.h renderer/r_sprites.h renderer/r_texturelumps.h
  renderer/r_colormap.h renderer/r_interpolate.h renderer/r_rendercmds.h renderer/r_precalc.h renderer/r_lighttables.h)

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(offences)
set(upward 0)
set(seen)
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
        set(bad TRUE)
      endif()
      if(bad)
        math(EXPR upward "${upward} + 1")
        list(FIND known_exceptions "${rel}:${header}" known)
        if(known EQUAL -1)
          list(APPEND offences "src/${rel}: ${l}")
        else()
          list(APPEND seen "${rel}:${header}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(e ${known_exceptions})
  list(FIND seen "${e}" found)
  if(found EQUAL -1)
    list(APPEND offences "known exception no longer found (remove it from the list): ${e}")
  endif()
endforeach()

message(STATUS "include check: ${upward} upward include lines")
if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "Includes across the layers:\n${text}")
endif()
message(STATUS "include check: the layers hold")
