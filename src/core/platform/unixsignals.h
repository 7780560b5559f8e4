#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <csignal>
#include <vector>

class QSocketNotifier;

namespace platform {

// Unix signals turned into a Qt signal on the thread that made the object, so
// that a logout or Ctrl+C can end the program through its normal shut-down
// instead of in the middle of whatever it was doing. The handler itself only
// writes the signal's number into a pipe; the event loop reads it.
//
// A signal that was ignored when the object was made stays ignored: whoever
// started the program with it ignored (nohup, a background job) asked for that.
//
// While the object lives it owns the dispositions of the signals it took; when
// it goes they are what they were before, handler and flags alike. Numbers
// still in the pipe then are dropped. Two objects that take the same signal
// must go in the reverse order of their making, as nested scopes do.
class UnixSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnixSignals)
public:
    explicit UnixSignals(const QList<int> &signalNumbers, QObject *parent = nullptr);
    ~UnixSignals() override;

    // The signals taken, in the order given.
    QList<int> handled() const;
    // Why a signal could not be taken, empty when nothing went wrong.
    QString errorString() const { return m_error; }

Q_SIGNALS:
    // Once for every signal delivered, in the order of delivery.
    void received(int signo);

private:
    struct Taken
    {
        int signo = 0;
        struct sigaction previous = {};
        int previousWriteEnd = 0;
    };

    void readPending();

    std::vector<Taken> m_taken;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QString m_error;
};

} // namespace platform
