#pragma once

#include "core/bus/linkstatistics.h"

#include <QGroupBox>
#include <QTimer>

#include <functional>

class QLabel;
class QPushButton;

// The link's counts and response times on the "Communication" page, read
// once a second while the page shows, with a button that starts them anew.
class StatisticsPanel final : public QGroupBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatisticsPanel)
public:
    static constexpr int RefreshMs = 1000;

    explicit StatisticsPanel(QWidget *parent = nullptr);

    // Where the figures come from, and what Reset does to them.
    void setSource(std::function<LinkStatistics::Snapshot()> read, std::function<void()> reset);
    // Reads and shows the figures now.
    void refresh();

    // "20.1" (ms), "–" for none: for the labels and for tests.
    static QString millisecondsText(const std::optional<qint64> &us);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::function<LinkStatistics::Snapshot()> m_read;
    std::function<void()> m_reset;
    QTimer m_timer;
    QLabel *m_counts = nullptr;
    QLabel *m_faults = nullptr;
    QLabel *m_times = nullptr;
    QPushButton *m_resetButton = nullptr;
};
