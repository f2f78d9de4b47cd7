#pragma once

// Runs the program as its command line asks; always returns 0.
int WinMain();
