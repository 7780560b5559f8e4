#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

// The strip at the foot of the window: how the link stands, the hint of the
// control under the pointer, and the request counters. Three plain panels
// rather than a layout-managed status bar: the counters change twenty times a
// second, and a layout pass on every change cost more than the poll itself.
class StatusLine final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusLine)
public:
    // How long the counters of a request wait for its answer to be shown with.
    static constexpr int CountersLateMs = 40;

    explicit StatusLine(QWidget *parent = nullptr);

    // The panel the link's status texts go to; its tool-tip holds the whole
    // text, the panel being narrow.
    QLabel *statusPanel() const { return m_panels[0]; }
    QLabel *hintPanel() const { return m_panels[1]; }
    QLabel *countersPanel() const { return m_panels[2]; }
    void showStatus(const QString &text);
    void showHint(const QString &hint);
    // Shown with the next answer, or CountersLateMs later when none comes.
    void showCountersLater(const QString &text);
    // Shows counters that wait, now.
    void showPendingCounters();
    // Places the panels for the strip's size, at once: a hidden strip gets
    // its resize event only when it is shown.
    void arrangePanels();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_panels[3] = {nullptr, nullptr, nullptr};
    // Counters not shown yet, null when there are none.
    QString m_pendingCounters;
    QTimer *m_countersLate = nullptr;
};
