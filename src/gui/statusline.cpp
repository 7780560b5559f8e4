#include "gui/statusline.h"

#include "core/layout/mainlayout.h"

#include <QLabel>
#include <QTimer>

StatusLine::StatusLine(QWidget *parent)
    : QWidget(parent)
    , m_countersLate(new QTimer(this))
{
    setObjectName(QStringLiteral("StatusLine"));
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setIndent(2);
        // Opaque, so that a new text repaints the panel alone and not the
        // strip and the window beneath it.
        panel->setAutoFillBackground(true);
        m_panels[i] = panel;
    }
    // The counters are plain text; a label left to guess would test each new
    // text for markup.
    countersPanel()->setTextFormat(Qt::PlainText);
    // The counters change as a poll goes out, and its answer repaints the
    // live view a moment later. Shown in the answer's pass, the two cost one
    // repaint and one flush to the display instead of two; a request that
    // no answer follows still shows its count, a little later.
    m_countersLate->setSingleShot(true);
    m_countersLate->setInterval(CountersLateMs);
    connect(m_countersLate, &QTimer::timeout, this, &StatusLine::showPendingCounters);
    arrangePanels();
}

void StatusLine::showStatus(const QString &text)
{
    statusPanel()->setText(text);
    statusPanel()->setToolTip(text);
}

void StatusLine::showHint(const QString &hint)
{
    hintPanel()->setText(hint);
}

void StatusLine::showCountersLater(const QString &text)
{
    m_pendingCounters = text;
    if (!m_countersLate->isActive())
        m_countersLate->start();
}

void StatusLine::showPendingCounters()
{
    m_countersLate->stop();
    if (m_pendingCounters.isNull())
        return;
    countersPanel()->setText(m_pendingCounters);
    m_pendingCounters = QString();
}

void StatusLine::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangePanels();
}

void StatusLine::arrangePanels()
{
    const QList<QRect> panels = statusPanelRects(size());
    // A fixed size, so that a new text asks the strip for no layout pass.
    for (int i = 0; i < 3; ++i) {
        m_panels[i]->setFixedSize(panels.at(i).size());
        m_panels[i]->move(panels.at(i).topLeft());
    }
}
