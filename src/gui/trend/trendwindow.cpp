#include "gui/trend/trendwindow.h"

#include "core/trend/trendrecorder.h"
#include "gui/platform/messagebox.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {
constexpr qint64 kSpans[] = {10'000, 60'000, 600'000};
// As many labels as the default height of the window holds without
// crowding; every span's seconds fit in this many round ticks.
constexpr int kTimeTicks = 7;
constexpr int kWeightTicks = 9;
const QColor kGrossColour(0x1f, 0x4e, 0x79);
const QColor kNetColour(0xc0, 0x50, 0x4d);

void setTicks(QValueAxis *axis, const AxisTicks &ticks)
{
    // Fixed ticks spread evenly from min to max, and with both limits on
    // whole steps they fall on the multiples of the step.
    axis->setRange(ticks.min, ticks.max);
    axis->setTickCount(ticks.tickCount);
}

qreal secondsBefore(qint64 time, qint64 now)
{
    return qreal(time - now) / 1000.0;
}

QString describeRange(const TrendBuffer::Range &r)
{
    if (!r.valid)
        return QStringLiteral("No weights in this span");
    return QStringLiteral("Gross min %1 max %2    Net min %3 max %4")
        .arg(r.minGross)
        .arg(r.maxGross)
        .arg(r.minNet)
        .arg(r.maxNet);
}
} // namespace

TrendWindow::TrendWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_recorder(new TrendRecorder(this))
    , m_chart(new QChart)
    , m_refresh(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Trend"));
    resize(720, 420);

    m_spanSelector = new QComboBox(this);
    m_spanSelector->addItems({QStringLiteral("10 s"), QStringLiteral("60 s"), QStringLiteral("10 min")});
    m_spanSelector->setCurrentIndex(1);
    m_recordButton = new QPushButton(QStringLiteral("Record\u2026"), this);
    m_recordState = new QLabel(this);
    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);

    m_chart->legend()->setAlignment(Qt::AlignBottom);
    // Time runs as seconds before now, which reads at a glance at any span.
    m_timeAxis = new QValueAxis;
    m_timeAxis->setLabelFormat(QStringLiteral("%.0f s"));
    m_weightAxis = new QValueAxis;
    // Not "%d": the chart passes an int, and a limit beyond the weights' own
    // range (3e9 around values near the int32 limits) would wrap.
    m_weightAxis->setLabelFormat(QStringLiteral("%.0f"));
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_weightAxis, Qt::AlignLeft);
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("TrendChart"));
    // Without antialiasing a repaint of the plot costs a fraction as much.
    m_view->setRenderHint(QPainter::Antialiasing, false);

    auto *controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Span"), this));
    controls->addWidget(m_spanSelector);
    controls->addSpacing(12);
    controls->addWidget(m_recordButton);
    controls->addWidget(m_recordState, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_summary);

    connect(m_spanSelector, &QComboBox::currentIndexChanged, this, [this] {
        m_dirty = true;
        refresh();
    });
    connect(m_recordButton, &QPushButton::clicked, this, [this] {
        if (recording())
            stopRecording();
        else
            onRecordClicked();
    });
    connect(m_recorder, &TrendRecorder::failed, this, &TrendWindow::recordingFailed);

    // A window of its own closes the way such windows do; the recording, if
    // any, goes on while it is out of sight.
    // Ctrl+W where the platform's own close key is another one, too; the same
    // key twice would be ambiguous and do nothing.
    QList<QKeySequence> closeKeys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence &keys : QKeySequence::keyBindings(QKeySequence::Close))
        if (!closeKeys.contains(keys))
            closeKeys.append(keys);
    for (const QKeySequence &keys : std::as_const(closeKeys)) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }

    // Answers may come twenty times a second; the plot follows at the
    // refresh rate at most, and only while it is on screen.
    m_refresh->setInterval(RefreshIntervalMs);
    connect(m_refresh, &QTimer::timeout, this, [this] {
        if (!isVisible()) {
            m_refresh->stop();
            return;
        }
        if (m_dirty)
            refresh();
        showRecordState();
    });
    showRecordState();
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::addSample(const TrendSample &sample)
{
    if (m_recorder->recording())
        m_recorder->add(sample);
    if (!isVisible())
        return;
    m_buffer.add(sample);
    m_dirty = true;
}

qint64 TrendWindow::span() const
{
    const int index = m_spanSelector->currentIndex();
    return kSpans[index >= 0 && index < 3 ? index : 1];
}

void TrendWindow::setSpanIndex(int index)
{
    m_spanSelector->setCurrentIndex(index);
}

void TrendWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_refresh->start();
    m_dirty = true;
    refresh();
}

QString TrendWindow::summaryText() const
{
    return m_summary->text();
}

QString TrendWindow::recordText() const
{
    if (!m_recorder->recording())
        return QString();
    return QStringLiteral("Recording %1 rows to %2")
        .arg(m_recorder->rows())
        .arg(QFileInfo(m_recorder->path()).fileName());
}

void TrendWindow::refresh()
{
    m_dirty = false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 shown = span();
    const int module = m_buffer.currentModule();
    const QString title = module < 0 ? QStringLiteral("Trend") : QStringLiteral("Trend - Velk%1").arg(module);
    // Setting a title, even the same one, lays the whole chart out again.
    if (windowTitle() != title)
        setWindowTitle(title);
    const QString chartTitle = module < 0 ? QString() : QStringLiteral("Velk%1").arg(module);
    if (m_chart->title() != chartTitle)
        m_chart->setTitle(chartTitle);

    const TrendBuffer::Range r = m_buffer.range(now, shown);
    const AxisTicks weight = TrendBuffer::weightAxis(r, kWeightTicks);

    // Each run is a line of its own, so that gaps stay gaps. The lines are
    // kept and refilled: adding and removing series costs a layout of the
    // whole chart, which at ten refreshes a second cost more than the polls.
    const QList<QList<TrendBuffer::Point>> runs = m_buffer.segments(now, shown);
    int used = 0;
    for (const QList<TrendBuffer::Point> &run : runs) {
        QList<QPointF> grossPoints;
        QList<QPointF> netPoints;
        grossPoints.reserve(run.size());
        netPoints.reserve(run.size());
        for (const TrendBuffer::Point &p : run) {
            grossPoints.append(QPointF(secondsBefore(p.time, now), p.gross));
            netPoints.append(QPointF(secondsBefore(p.time, now), p.net));
        }
        const RunSeries &line = runSeries(used++);
        line.gross->replace(grossPoints);
        line.net->replace(netPoints);
    }
    for (int i = used; i < m_runs.size(); ++i) {
        m_runs.at(i).gross->clear();
        m_runs.at(i).net->clear();
    }

    setTicks(m_timeAxis, niceAxis(-qreal(shown) / 1000.0, 0.0, kTimeTicks, 1));
    setTicks(m_weightAxis, weight);

    m_summary->setText(describeRange(r));
}

const TrendWindow::RunSeries &TrendWindow::runSeries(int index)
{
    while (m_runs.size() <= index) {
        RunSeries line{new QLineSeries, new QLineSeries};
        line.gross->setColor(kGrossColour);
        line.net->setColor(kNetColour);
        line.gross->setName(QStringLiteral("Gross"));
        line.net->setName(QStringLiteral("Net"));
        for (QLineSeries *series : {line.gross, line.net}) {
            m_chart->addSeries(series);
            series->attachAxis(m_timeAxis);
            series->attachAxis(m_weightAxis);
            // One legend entry per weight, however many runs there are.
            if (!m_runs.isEmpty()) {
                for (QLegendMarker *marker : m_chart->legend()->markers(series))
                    marker->setVisible(false);
            }
        }
        m_runs.append(line);
    }
    return m_runs.at(index);
}

void TrendWindow::onRecordClicked()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Record to"), QString(),
                                                      QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    startRecording(path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? path : path + QLatin1String(".csv"));
}

bool TrendWindow::startRecording(const QString &path)
{
    QString error;
    if (!m_recorder->start(path, &error)) {
        recordingFailed(error);
        return false;
    }
    showRecordState();
    return true;
}

void TrendWindow::stopRecording()
{
    m_recorder->stop();
    showRecordState();
}

bool TrendWindow::recording() const
{
    return m_recorder->recording();
}

qint64 TrendWindow::recordedRows() const
{
    return m_recorder->rows();
}

void TrendWindow::recordingFailed(const QString &why)
{
    showRecordState();
    showMessageBox(QStringLiteral("Korvane - recording"),
                   QStringLiteral("The recording cannot be written (%1). Recording has stopped.").arg(why),
                   MessageBoxRequest::Icon::Warning);
}

void TrendWindow::showRecordState()
{
    m_recordButton->setText(recording() ? QStringLiteral("Stop") : QStringLiteral("Record\u2026"));
    m_recordState->setText(recordText());
}
