#include "gui/trafficlog.h"

#include "gui/platform/messagebox.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QMenu>
#include <QSaveFile>

TrafficLog::TrafficLog(QWidget *parent)
    : QPlainTextEdit(parent)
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
    // The log's own menu, with a way to keep what it shows.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = createStandardContextMenu(at);
        menu->addSeparator();
        menu->addAction(QStringLiteral("Save log as\u2026"), this, &TrafficLog::saveAs);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(viewport()->mapToGlobal(at));
    });
}

void TrafficLog::appendLine(const QString &line)
{
    // One layout and repaint for all the lines of a pass rather than one per
    // line: a gateway that floods the link must not freeze the window.
    m_pending.append(line);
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
    appendPlainText(m_pending.join(QLatin1Char('\n')));
    m_pending.clear();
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
    QSaveFile file(path);
    QByteArray text = toPlainText().toUtf8();
    if (!text.isEmpty())
        text += '\n';
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    showMessageBox(QStringLiteral("Korvane - save log"),
                   QStringLiteral("The log cannot be saved to %1 (%2).").arg(path, file.errorString()),
                   MessageBoxRequest::Icon::Warning);
    return false;
}
