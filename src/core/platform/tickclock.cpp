/*
 * Drives the tick handler from an owned, repeating QTimer, which fires only while its thread runs
 * an event loop.
 */
#include "core/platform/tickclock.h"

#include <QTimer>

TimerClock::TimerClock(int intervalMs, bool precise)
    : m_timer(new QTimer)
{
    m_timer->setInterval(intervalMs);
    if (precise)
        m_timer->setTimerType(Qt::PreciseTimer);
    // The timer is also the context object, so deleting it drops the connection and the captured
    // this cannot outlive the clock.
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { tick(); });
}

TimerClock::~TimerClock()
{
    delete m_timer;
}

void TimerClock::start()
{
    m_timer->start();
}

void TimerClock::stop()
{
    m_timer->stop();
}

bool TimerClock::isActive() const
{
    return m_timer->isActive();
}

void TimerClock::setInterval(int milliseconds)
{
    m_timer->setInterval(milliseconds);
}

int TimerClock::interval() const
{
    return m_timer->interval();
}

int TimerClock::remainingTime() const
{
    return m_timer->remainingTime();
}

Qt::TimerType TimerClock::timerType() const
{
    return m_timer->timerType();
}
