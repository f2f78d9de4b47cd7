#pragma once

// Runs the program as its command line asks; always returns 0.
int WinMain();

// True when the command line asks for the saver, full screen or in a preview: the modes
// that draw pictures rather than dialogs.
bool ShowsPictures();

// True when the command line asks for the full-screen saver: pictures, neither in a preview
// nor in a locker's window.
bool ShowsFullScreen();
