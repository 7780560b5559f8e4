#pragma once

#include "core/trend/trendlogic.h"

#include <QList>
#include <QWidget>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QTimer;
class QValueAxis;
class TrendRecorder;

// Gross and net weight of the module in the live view against time, from
// every answer the live view decodes; and the recording of those answers to
// a CSV file. Non-modal; while hidden and not recording it does nothing.
// Another module in the live view starts the plot anew; the recording goes
// on, each row naming its module.
class TrendWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrendWindow)
public:
    // Five repaints a second at most, however fast answers come: the plot
    // still moves smoothly, and a repaint of the chart costs more than a poll.
    static constexpr int RefreshIntervalMs = 200;

    explicit TrendWindow(QWidget *parent = nullptr);
    ~TrendWindow() override;

    void addSample(const TrendSample &sample);

    // Span of the plot in milliseconds: 10 s, 60 s (the default) or 10 min.
    qint64 span() const;
    void setSpanIndex(int index);

    // Asks for a file and records to it; startRecording does it for a path
    // chosen already. A file that cannot be written is said in a box.
    void onRecordClicked();
    bool startRecording(const QString &path);
    void stopRecording();
    bool recording() const;
    qint64 recordedRows() const;

    const TrendBuffer &buffer() const { return m_buffer; }
    // What the line under the plot says as of the last refresh: the extremes
    // of the span.
    QString summaryText() const;
    QString recordText() const;

    QComboBox *spanSelector() const { return m_spanSelector; }
    QPushButton *recordButton() const { return m_recordButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QComboBox *m_spanSelector = nullptr;
    QPushButton *m_recordButton = nullptr;

    void refresh();
    void recordingFailed(const QString &why);
    void showRecordState();

    struct RunSeries
    {
        QLineSeries *gross;
        QLineSeries *net;
    };
    const RunSeries &runSeries(int index);

    TrendBuffer m_buffer;
    TrendRecorder *m_recorder = nullptr;
    QChart *m_chart = nullptr;
    QChartView *m_view = nullptr;
    QValueAxis *m_timeAxis = nullptr;
    QValueAxis *m_weightAxis = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_recordState = nullptr;
    QTimer *m_refresh = nullptr;
    bool m_dirty = false;
    QList<RunSeries> m_runs;
};
