#include "gui/trafficlog.h"

#include "core/diag/logrecorder.h"
#include "core/platform/savefile.h"
#include "gui/platform/messagebox.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMenu>
#include <QScrollBar>
#include <QTextDocument>

TrafficLog::TrafficLog(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_recorder(new LogRecorder(this))
{
    setObjectName(QStringLiteral("Memo1"));
    setReadOnly(true);
    // Hex columns line up only in a fixed-pitch font.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A vertical scroll bar only: long frames wrap rather than hide their tail.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The oldest lines go first, so a day of dialog traffic cannot eat the memory.
    setMaximumBlockCount(LineLimit);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TrafficLog::showContextMenu);
    connect(m_recorder, &LogRecorder::failed, this, &TrafficLog::onRecordingFailed);
}

TrafficLog::~TrafficLog()
{
    // The closing line goes to the file before the window goes.
    m_recorder->stop();
}

void TrafficLog::showContextMenu(const QPoint &at)
{
    QMenu *menu = createStandardContextMenu(at);
    menu->setObjectName(QStringLiteral("TrafficLogMenu"));
    menu->addSeparator();
    QAction *time = menu->addAction(QStringLiteral("Show time"), this, &TrafficLog::setShowTime);
    time->setCheckable(true);
    time->setChecked(m_format.time);
    time->setStatusTip(QStringLiteral("Start each line with the time it happened, to the millisecond"));
    QAction *decode = menu->addAction(QStringLiteral("Decode"), this, &TrafficLog::setDecode);
    decode->setCheckable(true);
    decode->setChecked(m_format.decode);
    decode->setStatusTip(QStringLiteral("Follow each frame by what it means for the module"));
    menu->addSeparator();
    if (isRecording()) {
        menu->addAction(QStringLiteral("Stop recording"), this, &TrafficLog::stopRecording)
            ->setStatusTip(QStringLiteral("Stop writing the log to ") + recordingPath());
    } else {
        menu->addAction(QStringLiteral("Record log\u2026"), this, &TrafficLog::recordAs)
            ->setStatusTip(QStringLiteral("Append every line from now on, with its time, to a file"));
    }
    QAction *polls = menu->addAction(QStringLiteral("Include polls"), this, &TrafficLog::setIncludePolls);
    polls->setCheckable(true);
    polls->setChecked(m_includePolls);
    polls->setStatusTip(QStringLiteral("Record the routine polls and their answers too"));
    menu->addSeparator();
    menu->addAction(QStringLiteral("Save log as\u2026"), this, &TrafficLog::saveAs);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(viewport()->mapToGlobal(at));
}

void TrafficLog::appendLine(const QString &line)
{
    LogEntry entry;
    entry.atMs = QDateTime::currentMSecsSinceEpoch();
    entry.kind = LogEntry::Kind::Note;
    entry.text = line;
    appendEntry(entry);
}

void TrafficLog::appendEntry(const LogEntry &entry)
{
    if (m_recorder->isRecording() && (!entry.poll || m_includePolls))
        m_recorder->append(formatLogEntry(entry, fileFormat(), m_parameters));
    // Twenty polls a second would bury what the operator sent.
    if (entry.poll)
        return;
    m_entries.append(entry);
    if (m_entries.size() >= 2 * qsizetype(LineLimit))
        m_entries.erase(m_entries.begin(), m_entries.end() - LineLimit);
    // One layout and repaint for all the lines of a pass rather than one per
    // line: a gateway that floods the link must not freeze the window.
    m_pending.append(formatLogEntry(entry, m_format, m_parameters));
    // Lines beyond what the log keeps would only be trimmed again.
    if (m_pending.size() >= 2 * qsizetype(LineLimit))
        m_pending.erase(m_pending.begin(), m_pending.end() - LineLimit);
    if (!m_flushPosted) {
        m_flushPosted = true;
        QMetaObject::invokeMethod(this, &TrafficLog::flush, Qt::QueuedConnection);
    }
}

void TrafficLog::flush()
{
    m_flushPosted = false;
    if (m_pending.isEmpty())
        return;
    if (m_pending.size() > LineLimit)
        m_pending.erase(m_pending.begin(), m_pending.end() - LineLimit);
    QScrollBar *bar = verticalScrollBar();
    // A reader at the end follows the new lines; one who scrolled up to
    // read stays where he is.
    const bool atEnd = bar->value() >= bar->maximum();
    appendPlainText(m_pending.join(QLatin1Char('\n')));
    m_pending.clear();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TrafficLog::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    // Lines that came while the page was hidden were laid out for a size
    // the log did not have: the end is shown again, as it was left.
    if (m_followEnd)
        QMetaObject::invokeMethod(
            this, [this] { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }, Qt::QueuedConnection);
}

void TrafficLog::hideEvent(QHideEvent *event)
{
    m_followEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    QPlainTextEdit::hideEvent(event);
}

LogFormat TrafficLog::fileFormat() const
{
    // A file holds hours: each line says its day and time; what a frame
    // means follows the log's own choice.
    LogFormat file = m_format;
    file.time = true;
    file.date = true;
    return file;
}

void TrafficLog::setShowTime(bool on)
{
    if (m_format.time == on)
        return;
    m_format.time = on;
    render();
}

void TrafficLog::setDecode(bool on)
{
    if (m_format.decode == on)
        return;
    m_format.decode = on;
    render();
}

void TrafficLog::render()
{
    // A line cleared by hand stays cleared: only what is still shown is
    // shown again.
    if (document()->isEmpty())
        m_entries.clear();
    m_pending.clear();
    if (m_entries.size() > LineLimit)
        m_entries.erase(m_entries.begin(), m_entries.end() - LineLimit);
    QStringList lines;
    lines.reserve(m_entries.size());
    for (const LogEntry &entry : std::as_const(m_entries))
        lines.append(formatLogEntry(entry, m_format, m_parameters));
    setPlainText(lines.join(QLatin1Char('\n')));
    moveCursor(QTextCursor::End);
}

void TrafficLog::saveAs()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save log as"), QString(),
                                                      QStringLiteral("Text files (*.txt);;All files (*)"));
    if (!path.isEmpty())
        writeTo(path);
}

bool TrafficLog::writeTo(const QString &path)
{
    flush();
    QByteArray text = toPlainText().toUtf8();
    if (!text.isEmpty())
        text += '\n';
    QString reason;
    if (saveFileAtomically(path, text, &reason))
        return true;
    showMessageBox(QStringLiteral("Korvane - save log"),
                   QStringLiteral("The log cannot be saved to %1 (%2).").arg(path, reason),
                   MessageBoxRequest::Icon::Warning);
    return false;
}

void TrafficLog::recordAs()
{
    // An existing file is appended to, not replaced: no question about
    // overwriting it.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Record log to"), QString(),
                                                      QStringLiteral("Log files (*.log *.txt);;All files (*)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        startRecording(path);
}

bool TrafficLog::startRecording(const QString &path, Start start)
{
    QString error;
    if (!m_recorder->start(path, &error)) {
        showMessageBox(QStringLiteral("Korvane - record log"),
                       QStringLiteral("The log cannot be recorded to %1 (%2).").arg(path, error),
                       MessageBoxRequest::Icon::Warning);
        return false;
    }
    if (start == WithShownLines) {
        for (const LogEntry &entry : std::as_const(m_entries))
            m_recorder->append(formatLogEntry(entry, fileFormat(), m_parameters));
    }
    updatePollsWanted();
    Q_EMIT recordingChanged(true, path);
    return true;
}

void TrafficLog::stopRecording()
{
    if (!m_recorder->isRecording())
        return;
    const QString path = m_recorder->path();
    m_recorder->stop();
    updatePollsWanted();
    Q_EMIT recordingChanged(false, path);
}

bool TrafficLog::isRecording() const
{
    return m_recorder->isRecording();
}

QString TrafficLog::recordingPath() const
{
    return m_recorder->isRecording() ? m_recorder->path() : QString();
}

void TrafficLog::setIncludePolls(bool on)
{
    m_includePolls = on;
    updatePollsWanted();
}

void TrafficLog::updatePollsWanted()
{
    const bool wanted = m_includePolls && m_recorder->isRecording();
    if (wanted == m_pollsWanted)
        return;
    m_pollsWanted = wanted;
    Q_EMIT pollsWanted(wanted);
}

void TrafficLog::onRecordingFailed(const QString &why)
{
    updatePollsWanted();
    Q_EMIT recordingChanged(false, m_recorder->path());
    showMessageBox(QStringLiteral("Korvane - record log"), why, MessageBoxRequest::Icon::Warning);
}
