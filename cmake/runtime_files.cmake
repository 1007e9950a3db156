# Lays the files the game reads beside the executable. The settings file is
# copied only when there is none, so that a rebuild keeps the player's choices.
file(MAKE_DIRECTORY "${DST}/music")
file(GLOB songs "${SRC}/music/*.mid")
foreach(song ${songs})
  file(COPY "${song}" DESTINATION "${DST}/music")
endforeach()
if(EXISTS "${SRC}/carta.wav")
  file(COPY "${SRC}/carta.wav" DESTINATION "${DST}")
endif()
if(EXISTS "${SRC}/config.kzq" AND NOT EXISTS "${DST}/config.kzq")
  file(COPY "${SRC}/config.kzq" DESTINATION "${DST}")
endif()
