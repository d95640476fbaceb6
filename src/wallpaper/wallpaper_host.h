// What the application core calls of the wallpaper host at start, on show and at
// exit (the command rows are in wallpaper/commands.h).
#pragma once

#include "wallpaper/attach.h"
#include "wallpaper/cleanup.h"
#include "wallpaper/guards.h"
#include "wallpaper/screen_follow.h"
#include "wallpaper/wallpaper_window.h"
#include "wallpaper/windows_version.h"
