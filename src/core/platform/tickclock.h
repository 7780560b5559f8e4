#pragma once

#include <QObject>

#include <functional>

class QTimer;

// The clock of a periodic job. The program runs on timers of the event loop;
// tests of the scheduler give the ticks themselves, one by one, and so see
// every state between two of them.
class TickClock
{
    Q_DISABLE_COPY_MOVE(TickClock)
public:
    TickClock() = default;
    virtual ~TickClock() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setInterval(int milliseconds) = 0;
    virtual int interval() const = 0;

    void setOnTick(std::function<void()> handler) { m_onTick = std::move(handler); }

protected:
    void tick()
    {
        if (m_onTick)
            m_onTick();
    }

private:
    std::function<void()> m_onTick;
};

// A clock on a timer of the event loop.
class TimerClock final : public TickClock
{
public:
    explicit TimerClock(int intervalMs, bool precise = false);
    ~TimerClock() override;

    void start() override;
    void stop() override;
    bool isActive() const override;
    void setInterval(int milliseconds) override;
    int interval() const override;
    // Time to the next tick, -1 when stopped.
    int remainingTime() const;
    Qt::TimerType timerType() const;

private:
    QTimer *m_timer;
};

// A clock that ticks only when told, and only while it runs, as a timer would.
class ManualClock final : public TickClock
{
public:
    explicit ManualClock(int intervalMs = 0)
        : m_interval(intervalMs)
    {
    }

    void start() override
    {
        m_active = true;
        ++m_starts;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void setInterval(int milliseconds) override { m_interval = milliseconds; }
    int interval() const override { return m_interval; }

    // Ticks if the clock runs; false, with nothing done, if it is stopped.
    bool fire()
    {
        if (!m_active)
            return false;
        tick();
        return true;
    }
    // How often start() was called: a restart of a running timer begins its
    // interval again, which a cycle must not do on every event.
    int starts() const { return m_starts; }

private:
    bool m_active = false;
    int m_interval;
    int m_starts = 0;
};
