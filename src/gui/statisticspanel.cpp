/*
 * Shows a link's counters and response times in three labels, pulling a snapshot through a
 * callback instead of being told of changes. setSource supplies that callback and the one behind
 * the Reset button; both may be empty. Every path to the labels goes through refresh:
 * construction, a new source, a reset, the panel being shown and each timer tick.
 */
#include "gui/statisticspanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

StatisticsPanel::StatisticsPanel(QWidget *parent)
    : QGroupBox(QStringLiteral("Statistics"), parent)
{
    setObjectName(QStringLiteral("gbStatistics"));
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("lblStatisticsCounts"));
    m_faults = new QLabel(this);
    m_faults->setObjectName(QStringLiteral("lblStatisticsFaults"));
    m_times = new QLabel(this);
    m_times->setObjectName(QStringLiteral("lblStatisticsTimes"));
    // Figures a technician copies into a report.
    m_counts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_faults->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_times->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_resetButton = new QPushButton(QStringLiteral("Reset"), this);
    m_resetButton->setObjectName(QStringLiteral("btnResetStatistics"));
    m_resetButton->setStatusTip(QStringLiteral("Count and time from now on"));
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(6, 2, 6, 4);
    layout->setVerticalSpacing(2);
    // The button beside the short first line; the longer lines below take
    // the whole width.
    layout->addWidget(m_counts, 0, 0);
    layout->addWidget(m_resetButton, 0, 1, Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(m_faults, 1, 0, 1, 2);
    layout->addWidget(m_times, 2, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    // Refreshing straight after the reset shows its effect without waiting for the next tick.
    connect(m_resetButton, &QPushButton::clicked, this, [this] {
        if (m_reset)
            m_reset();
        refresh();
    });
    // Only the interval is set here; showEvent starts the timer.
    m_timer.setInterval(RefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &StatisticsPanel::refresh);
    refresh();
}

// Calls read at once, before returning. Both callbacks are kept until replaced or the panel is
// destroyed, so whatever they capture must live that long.
void StatisticsPanel::setSource(std::function<LinkStatistics::Snapshot()> read, std::function<void()> reset)
{
    m_read = std::move(read);
    m_reset = std::move(reset);
    refresh();
}

QString StatisticsPanel::millisecondsText(const std::optional<qint64> &us)
{
    if (!us)
        return QStringLiteral("\u2013");
    // Dividing as double keeps the tenths: 20149 us gives "20.1", where integer division would
    // give "20.0".
    return QString::number(double(*us) / 1000.0, 'f', 1);
}

void StatisticsPanel::refresh()
{
    // One snapshot feeds all three labels, so their figures belong to the same moment. Without a
    // source a default snapshot stands in.
    const LinkStatistics::Snapshot s = m_read ? m_read() : LinkStatistics::Snapshot();
    m_counts->setText(QStringLiteral("Requests %1   Answers %2").arg(s.requests).arg(s.answers));
    m_faults->setText(QStringLiteral("Exceptions %1   Timeouts %2   Reconnects %3")
                          .arg(s.exceptions)
                          .arg(s.timeouts)
                          .arg(s.reconnects));
    // The percent sign after 95 is followed by a space, so arg() leaves it as text. The four times
    // are filled in by one call, in the order minimum, median, 95 %, maximum.
    m_times->setText(QStringLiteral("Response time of the last %1 answers (ms):\nmin %2   median %3   95 % %4   max %5")
                         .arg(s.samples)
                         .arg(millisecondsText(s.minimumUs), millisecondsText(s.medianUs), millisecondsText(s.p95Us),
                              millisecondsText(s.maximumUs)));
}

void StatisticsPanel::showEvent(QShowEvent *event)
{
    // Read once a second while seen; a hidden page costs the polls nothing.
    refresh();
    // Starting a timer that already runs restarts its interval, so the next tick comes a full
    // RefreshMs after this.
    m_timer.start();
    QGroupBox::showEvent(event);
}

void StatisticsPanel::hideEvent(QHideEvent *event)
{
    // The labels keep their last figures until showEvent reads anew.
    m_timer.stop();
    QGroupBox::hideEvent(event);
}
