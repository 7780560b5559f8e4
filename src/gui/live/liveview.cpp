#include "gui/live/liveview.h"

#include "core/bus/livedecode.h"
#include "core/bus/modules.h"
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
    , m_panel(new QWidget)
{
}

LiveView::~LiveView()
{
    // Once on a sheet, the panel goes with the sheet.
    if (m_panel && !m_panel->parent())
        delete m_panel.data();
}

void LiveView::buildSheet(QWidget *sheet)
{
    if (!m_panel)
        return;
    m_panel->setParent(sheet);
    // A sheet already on screen does not show a newly adopted child.
    m_panel->show();
    if (m_grossRow)
        return;

    m_grossRow = new ValueRow(m_panel);
    m_grossRow->setObjectName(QStringLiteral("rowGross"));
    m_grossRow->setCaptions(QStringLiteral("Gross Weight"), QStringLiteral("Min"), QStringLiteral("Max"));
    // Only the gross row carries "Min" and "Max"; the rows below share them.
    m_netRow = new ValueRow(m_panel);
    m_netRow->setObjectName(QStringLiteral("rowNet"));
    m_netRow->setCaptions(QStringLiteral("Net Weight"));
    m_qualifierRow = new ValueRow(m_panel);
    m_qualifierRow->setObjectName(QStringLiteral("rowQualifier"));
    m_qualifierRow->setCaptions(QStringLiteral("Qualifier"));
    m_qualifierRow->minField()->setVisible(false);
    m_qualifierRow->maxField()->setVisible(false);

    m_counterEdit = new ValueField(m_panel);
    m_counterEdit->resize(kCounterWidth, m_counterEdit->height());

    m_clearButton = new QPushButton(QStringLiteral("Clear"), m_panel);
    m_clearButton->setObjectName(QStringLiteral("btnClear"));
    m_clearButton->resize(kButtonWidth, kButtonHeight);
    connect(m_clearButton, &QPushButton::clicked, this, [this] { onClearClicked(); });

    // No change handler: the next request that asks for the module picks up
    // the new choice.
    m_moduleSelector = new QComboBox(m_panel);
    m_moduleSelector->setObjectName(QStringLiteral("cbModule"));
    m_moduleSelector->setEditable(false);
    m_moduleSelector->resize(kComboWidth, kComboHeight);
    for (int module = 0; module < kModuleCount; ++module)
        m_moduleSelector->addItem(moduleName(module));
    m_moduleSelector->setCurrentIndex(0);

    m_scanCheck = new QCheckBox(m_panel);
    m_scanCheck->setObjectName(QStringLiteral("cbScan"));
    m_scanCheck->resize(kCheckWidth, kCheckHeight);
    m_scanCheck->setChecked(true);

    connect(m_moduleSelector, &QComboBox::currentIndexChanged, this, [this] { onModuleChanged(); });
    // Often enough to grey a value within a quarter second of it going stale,
    // and cheap: a clock read and a comparison.
    m_staleCheck = new QTimer(this);
    m_staleCheck->setInterval(250);
    connect(m_staleCheck, &QTimer::timeout, this, &LiveView::checkStale);
    m_staleCheck->start();
}

void LiveView::checkStale()
{
    if (m_showsValues && !m_grossRow->valueField()->isStale() && valueIsStale(m_sinceAnswer.elapsed()))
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
    for (ValueRow *row : {m_grossRow.data(), m_netRow.data(), m_qualifierRow.data()})
        row->valueField()->setStale(stale, tip);
}

void LiveView::onModuleChanged()
{
    if (!m_grossRow)
        return;
    // Until the new module answers, nothing is known of it; its neighbour's
    // numbers must not stand in. The extremes and the count keep their rule.
    m_showsValues = false;
    setStale(false);
    for (ValueRow *row : {m_grossRow.data(), m_netRow.data(), m_qualifierRow.data()})
        row->valueField()->showText(QString());
}

void LiveView::arrangeControls()
{
    if (!m_grossRow)
        return;
    const LivePanelPlaces places = livePanelPlaces(m_grossRow->width(), m_grossRow->valueField()->y());
    m_grossRow->move(places.grossRow);
    m_netRow->move(places.netRow);
    m_qualifierRow->move(places.qualifierRow);
    m_moduleSelector->setGeometry(
        QRect(places.moduleSelector, QSize(places.moduleSelectorWidth, m_moduleSelector->height())));
    m_scanCheck->move(places.scanCheck);
    m_scanCheck->setText(QStringLiteral("Scan Modules"));
    // Style and font decide how wide the caption is; never cut it off.
    m_scanCheck->resize(qMax(m_scanCheck->width(), m_scanCheck->sizeHint().width()), m_scanCheck->height());
    m_counterEdit->move(places.counterEdit);
    m_clearButton->setGeometry(QRect(places.clearButton, m_counterEdit->size()));
}

void LiveView::showLiveData(const QByteArray &frame, int module)
{
    if (!m_grossRow || (module >= 0 && module != selectedModule()))
        return;
    const std::optional<LiveSample> sample = decodeLiveSample(frame);
    // An answer, with weights or without: what is shown is fresh again.
    m_sinceAnswer.restart();
    m_showsValues = true;
    if (m_grossRow->valueField()->isStale())
        setStale(false);
    TrendSample decoded;
    decoded.module = selectedModule();
    if (!sample) {
        // Nothing to decode: the weights say so, and the count, the extremes
        // and the qualifier keep what the last real answer left.
        m_grossRow->showNotANumber();
        m_netRow->showNotANumber();
    } else {
        m_grossRow->showValue(sample->gross);
        ++m_responseCount;
        m_counterEdit->showText(QString::number(m_responseCount));
        m_netRow->showValue(sample->net);
        m_qualifierRow->valueField()->showText(qualifierText(sample->qualifier));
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
    m_responseCount = 0;
    if (m_grossRow)
        m_grossRow->clearRange();
    if (m_netRow)
        m_netRow->clearRange();
}

int LiveView::selectedModule() const
{
    return m_moduleSelector ? m_moduleSelector->currentIndex() : 0;
}

bool LiveView::scanEnabled() const
{
    return m_scanCheck && m_scanCheck->isChecked();
}

void LiveView::setLeft(int left)
{
    if (m_panel)
        m_panel->move(left, m_panel->y());
}

void LiveView::setTop(int top)
{
    if (m_panel)
        m_panel->move(m_panel->x(), top);
}

void LiveView::setWidth(int width)
{
    if (m_panel)
        m_panel->resize(width, m_panel->height());
}

void LiveView::setHeight(int height)
{
    if (m_panel)
        m_panel->resize(m_panel->width(), height);
}

int LiveView::height() const
{
    return m_panel ? m_panel->height() : 0;
}
