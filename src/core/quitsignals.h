#pragma once

// Makes SIGTERM, SIGINT and SIGHUP end the program the way closing the window
// does, so that destructors run and the capture reaches its file. A signal
// ends every event loop, a message box's included, and is remembered: one
// that comes before the main loop runs keeps main from entering it. A second
// signal of the same kind ends the program at once, should the loop not
// answer. Call it once the application object exists; later calls do nothing.
void quitOnSignals();

// True once one of those signals has been handled.
bool quitRequested();
