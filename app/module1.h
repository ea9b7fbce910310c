#pragma once

// The program's start-up state, shared by the entry point and the splash.
namespace Module1 {

// True from start-up until the splash has opened the main window. The splash
// consults it on every activation to decide whether its timer runs.
extern bool SplashActive;

} // namespace Module1
