#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

// The child is killed when the test's process ends, however it ends (a
// ctest timeout, a crash). A program left running would hold its line, and
// once the test's pseudo-terminal number is given to a test beside it, that
// test's line would have two readers.
inline void endWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
