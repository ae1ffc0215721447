# The include check on a small tree of its own (fixture/src): it must fail
# on exactly the three upward lines there (a file of Base that includes a
# game header, one of platform that includes scriptvm, a layer of the same
# rank, and one of play that includes a sound header), and pass the downward
# ones and those between actordef and play, the two folders of one layer.
# Run with -DCHECK=<include_check.cmake> -DFIXTURE=<fixture/src>.
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} -P ${CHECK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the include check passed a tree with upward includes:\n${text}")
endif()
foreach(expected "src/Base/upward.cpp: #include \"game/g_game.h\"" "src/platform/p.h: #include \"scriptvm/x.h\""
    "src/play/p_mobj.h: #include \"sound/s_sound.h\"" "3 upward include lines")
  string(FIND "${text}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the include check did not report '${expected}':\n${text}")
  endif()
endforeach()
foreach(unexpected "Base/i_io.h" "platform/p.h\"" "#include \"play/p_mobj.h\"" "#include \"actordef/info.h\"")
  string(FIND "${text}" "${unexpected}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the include check reported a downward include '${unexpected}':\n${text}")
  endif()
endforeach()
