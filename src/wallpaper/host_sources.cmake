# The wallpaper host's own sources, shared by the program's library and the
# Windows build of its tests, so the two never drift apart.
set(VELMORA_WALLPAPER_HOST_SOURCES
  attach.cpp
  cleanup.cpp
  discovery.cpp
  guards.cpp
  interaction.cpp
  saved_state.cpp
  screen_follow.cpp
  wallpaper_window.cpp
  windows_version.cpp
)
list(TRANSFORM VELMORA_WALLPAPER_HOST_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
