#pragma once
// Everything of the Win32 stand-in.
#include "win32/clock.h"
#include "win32/critical_section.h"
#include "win32/date_time.h"
#include "win32/environment.h"
#include "win32/file_handle.h"
#include "win32/guid.h"
#include "win32/message_box.h"
#include "win32/module.h"
#include "win32/paths.h"
#include "win32/registry.h"
#include "win32/types.h"
#include "win32/window.h"
