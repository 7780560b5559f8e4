/*
 * Waits by sleeping the calling thread, unless a process-wide handler takes the call.
 */
#include "core/platform/pause.h"

#include <QThread>

namespace {
std::function<void(int)> &pauseHandler()
{
    static std::function<void(int)> handler;
    return handler;
}
} // namespace

void pauseFor(int milliseconds)
{
    // A negative value cast to unsigned long would become an enormous sleep.
    if (milliseconds <= 0)
        return;
    if (pauseHandler())
        pauseHandler()(milliseconds);
    else
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void setPauseHandler(std::function<void(int)> handler)
{
    pauseHandler() = std::move(handler);
}
