#pragma once

// Makes SIGTERM and SIGINT end the event loop the way closing the window does,
// so that destructors run and the capture reaches its file. A second signal of
// the same kind ends the program at once, should the loop not answer. Call it
// once the application object exists; later calls do nothing.
void quitOnSignals();
