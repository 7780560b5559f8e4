#pragma once

#include <QTimer>

// A timer that carries a small number with it: the poll clock keeps the page
// it polls there, and handlers that serve several callers tell a tick apart
// from other senders by this class.
class TaggedTimer final : public QTimer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaggedTimer)
public:
    using QTimer::QTimer;
    int Tag = 0;
};
