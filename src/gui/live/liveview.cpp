#include "gui/live/liveview.h"

#include "core/bus/livedecode.h"
#include "core/layout/viewlayout.h"
#include "gui/live/valuerow.h"
#include "gui/viewcontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QMetaMethod>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int kCounterWidth = 65;

} // namespace

LiveView::LiveView(QObject *owner)
    : QObject(owner)
    , Panel(new QWidget)
{
}

LiveView::~LiveView()
{
    // Once on a sheet, the panel goes with the sheet.
    if (Panel && !Panel->parent())
        delete Panel.data();
}

void LiveView::buildSheet(QWidget *sheet)
{
    if (!Panel)
        return;
    Panel->setParent(sheet);
    // A sheet already on screen does not show a newly adopted child.
    Panel->show();
    if (GrossRow)
        return;

    GrossRow = new ValueRow(Panel);
    GrossRow->setObjectName(QStringLiteral("rowGross"));
    GrossRow->setCaptions(QStringLiteral("Gross Weight"), QStringLiteral("Min"), QStringLiteral("Max"));
    // Only the gross row carries "Min" and "Max"; the rows below share them.
    NetRow = new ValueRow(Panel);
    NetRow->setObjectName(QStringLiteral("rowNet"));
    NetRow->setCaptions(QStringLiteral("Net Weight"));
    QualifierRow = new ValueRow(Panel);
    QualifierRow->setObjectName(QStringLiteral("rowQualifier"));
    QualifierRow->setCaptions(QStringLiteral("Qualifier"));
    QualifierRow->edbxMin->setVisible(false);
    QualifierRow->edbxMax->setVisible(false);

    CounterEdit = new ValueField(Panel);
    CounterEdit->resize(kCounterWidth, CounterEdit->height());

    ClearButton = new QPushButton(QStringLiteral("Clear"), Panel);
    ClearButton->setObjectName(QStringLiteral("btnClear"));
    ClearButton->resize(kButtonWidth, kButtonHeight);
    connect(ClearButton, &QPushButton::clicked, this, [this] { onClearClicked(); });

    // No change handler: the next request that asks for the module picks up
    // the new choice.
    ModuleSelector = new QComboBox(Panel);
    ModuleSelector->setObjectName(QStringLiteral("cbModule"));
    ModuleSelector->setEditable(false);
    ModuleSelector->resize(kComboWidth, kComboHeight);
    for (int module = 0; module < kModuleCount; ++module)
        ModuleSelector->addItem(moduleName(module));
    ModuleSelector->setCurrentIndex(0);

    ScanCheck = new QCheckBox(Panel);
    ScanCheck->setObjectName(QStringLiteral("cbScan"));
    ScanCheck->resize(kCheckWidth, kCheckHeight);
    ScanCheck->setChecked(true);

    connect(ModuleSelector, &QComboBox::currentIndexChanged, this, [this] { onModuleChanged(); });
    // Often enough to grey a value within a quarter second of it going stale,
    // and cheap: a clock read and a comparison.
    m_staleCheck = new QTimer(this);
    m_staleCheck->setInterval(250);
    connect(m_staleCheck, &QTimer::timeout, this, &LiveView::checkStale);
    m_staleCheck->start();
}

void LiveView::checkStale()
{
    if (m_showsValues && !GrossRow->edbxValue->isStale() && valueIsStale(m_sinceAnswer.elapsed()))
        setStale(true);
}

void LiveView::setStale(bool stale)
{
    // The time of the last answer is worked out only when it is shown: a
    // clock reading in local time at every answer would cost more.
    // A clock time wraps at a day anyway.
    const int since = int(qMin<qint64>(m_sinceAnswer.elapsed(), 24 * 3600 * 1000));
    const QString tip = stale ? QStringLiteral("No answer since %1")
                                    .arg(QTime::currentTime().addMSecs(-since).toString(QStringLiteral("HH:mm:ss")))
                              : QString();
    for (ValueRow *row : {GrossRow.data(), NetRow.data(), QualifierRow.data()})
        row->edbxValue->setStale(stale, tip);
}

void LiveView::onModuleChanged()
{
    if (!GrossRow)
        return;
    // Until the new module answers, nothing is known of it; its neighbour's
    // numbers must not stand in. The extremes and the count keep their rule.
    m_showsValues = false;
    setStale(false);
    for (ValueRow *row : {GrossRow.data(), NetRow.data(), QualifierRow.data()})
        row->edbxValue->showText(QString());
}

void LiveView::arrangeControls()
{
    if (!GrossRow)
        return;
    const LivePanelPlaces places = livePanelPlaces(GrossRow->width(), GrossRow->edbxValue->y());
    GrossRow->move(places.grossRow);
    NetRow->move(places.netRow);
    QualifierRow->move(places.qualifierRow);
    ModuleSelector->setGeometry(
        QRect(places.moduleSelector, QSize(places.moduleSelectorWidth, ModuleSelector->height())));
    ScanCheck->move(places.scanCheck);
    ScanCheck->setText(QStringLiteral("Scan Modules"));
    // Style and font decide how wide the caption is; never cut it off.
    ScanCheck->resize(qMax(ScanCheck->width(), ScanCheck->sizeHint().width()), ScanCheck->height());
    CounterEdit->move(places.counterEdit);
    ClearButton->setGeometry(QRect(places.clearButton, CounterEdit->size()));
}

void LiveView::showLiveData(const QByteArray &frame)
{
    if (!GrossRow)
        return;
    const std::optional<LiveSample> sample = decodeLiveSample(frame);
    // An answer, with weights or without: what is shown is fresh again.
    m_sinceAnswer.restart();
    m_showsValues = true;
    if (GrossRow->edbxValue->isStale())
        setStale(false);
    TrendSample decoded;
    decoded.module = selectedModule();
    if (!sample) {
        // Nothing to decode: the weights say so, and the count, the extremes
        // and the qualifier keep what the last real answer left.
        GrossRow->showNotANumber();
        NetRow->showNotANumber();
    } else {
        GrossRow->showValue(sample->gross);
        ++responseCount;
        CounterEdit->showText(QString::number(responseCount));
        NetRow->showValue(sample->net);
        QualifierRow->edbxValue->showText(qualifierText(sample->qualifier));
        decoded.hasValue = true;
        decoded.gross = sample->gross;
        decoded.net = sample->net;
        decoded.qualifier = sample->qualifier;
    }
    if (isSignalConnected(QMetaMethod::fromSignal(&LiveView::sampleDecoded))) {
        decoded.time = QDateTime::currentMSecsSinceEpoch();
        Q_EMIT sampleDecoded(decoded);
    }
}

void LiveView::onClearClicked()
{
    // The counter keeps its text, so the next answer shows 1.
    responseCount = 0;
    if (GrossRow)
        GrossRow->clearRange();
    if (NetRow)
        NetRow->clearRange();
}

int LiveView::selectedModule() const
{
    return ModuleSelector ? ModuleSelector->currentIndex() : 0;
}

bool LiveView::scanEnabled() const
{
    return ScanCheck && ScanCheck->isChecked();
}

void LiveView::setLeft(int left)
{
    if (Panel)
        Panel->move(left, Panel->y());
}

void LiveView::setTop(int top)
{
    if (Panel)
        Panel->move(Panel->x(), top);
}

void LiveView::setWidth(int width)
{
    if (Panel)
        Panel->resize(width, Panel->height());
}

void LiveView::setHeight(int height)
{
    if (Panel)
        Panel->resize(Panel->width(), height);
}

int LiveView::height() const
{
    return Panel ? Panel->height() : 0;
}
