#pragma once

#include "core/diag/logformat.h"
#include "core/params/parameterlist.h"

#include <QList>
#include <QPlainTextEdit>
#include <QStringList>

class LogRecorder;
class QAction;

// The traffic log of the "Communication" page: the lines of what went over
// the link, at most LineLimit of them, the oldest going first. Its context
// menu shows each line's time and a frame's meaning on request, saves what
// it shows, and records every line from then on to a file.
class TrafficLog final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrafficLog)
public:
    static constexpr int LineLimit = 50000;

    explicit TrafficLog(QWidget *parent = nullptr);
    ~TrafficLog() override;

    // A line without a frame, said now ("Velk2 saved to ...").
    void appendLine(const QString &line);
    // A line as it happened; polls only reach a recording that keeps them.
    void appendEntry(const LogEntry &entry);
    // Shows what waits now.
    void flush();

    // The rows the configuration names, for the meaning of sheet reads.
    void setParameters(const ParameterList &parameters) { m_parameters = parameters; }

    bool showsTime() const { return m_format.time; }
    bool decodes() const { return m_format.decode; }
    // The lines shown so far are shown again in the new way.
    void setShowTime(bool on);
    void setDecode(bool on);

    // Asks for a file and writes the lines to it; writeTo does it for a path
    // chosen already. False, with a box, when it cannot.
    void saveAs();
    bool writeTo(const QString &path);

    // Asks for a file and records to it; startRecording does it for a path
    // chosen already. False, with a box, when it cannot.
    void recordAs();
    // WithShownLines: the lines shown so far go to the file first, for a
    // recording that is to hold the run from its start.
    enum Start { FromNow, WithShownLines };
    bool startRecording(const QString &path, Start start = FromNow);
    void stopRecording();
    bool isRecording() const;
    QString recordingPath() const;
    bool includesPolls() const { return m_includePolls; }
    void setIncludePolls(bool on);

Q_SIGNALS:
    // Whether polls must reach appendEntry: while recording with polls.
    void pollsWanted(bool on);
    // A short word for the status line: recording started or stopped.
    void recordingChanged(bool recording, const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showContextMenu(const QPoint &at);
    void render();
    LogFormat fileFormat() const;
    void updatePollsWanted();
    void onRecordingFailed(const QString &why);

    QStringList m_pending;
    bool m_flushPosted = false;
    // What is shown, as it happened, so that it can be shown again with or
    // without time and meaning.
    QList<LogEntry> m_entries;
    LogFormat m_format;
    ParameterList m_parameters;
    LogRecorder *m_recorder = nullptr;
    bool m_includePolls = false;
    bool m_pollsWanted = false;
    bool m_followEnd = true;
};
