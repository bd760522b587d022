// Starts work the program was given with its start (files named on its command line) only once
// its window is on the screen, so that a long conversion runs under a drawn window with the busy
// cursor, not under an empty frame.
#pragma once

#include <functional>

class QWidget;

// Runs command from the event loop once window has been drawn on the screen: at once when it
// has been already (or when it has not been shown at all), else after its first exposure.
void RunWhenShown(QWidget* window, std::function<void()> command);
