/*
 * Ends a run: the running flag drops before the signal goes out, so a handler already finds the
 * transfer stopped.
 */
#include "transfer.h"

Transfer::~Transfer() = default;

void Transfer::finish()
{
    m_running = false;
    emit finished();
}

void Transfer::fail(const QString &message)
{
    m_running = false;
    emit failed(message);
}
