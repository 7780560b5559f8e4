#include "gui/live/valuefield.h"

#include "gui/viewcontrols.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionFrame>

namespace {

// The application's style, except that a value field may paint its frame
// from what it kept. A proxy style takes over the style it wraps, so it wraps
// an instance of its own of the application's style.
class ValueFieldStyle final : public QProxyStyle
{
public:
    explicit ValueFieldStyle(QStyle *base)
        : QProxyStyle(base)
    {
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_PanelLineEdit) {
            const auto *field = qobject_cast<const ValueField *>(widget);
            if (field && field->paintKeptFrame(painter, option))
                return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

// Null when the application's style cannot be made again by its name; the
// fields then paint their frames the ordinary way.
QStyle *valueFieldStyle()
{
    static QPointer<QStyle> style;
    static QPointer<QStyle> madeFor;
    QStyle *application = QApplication::style();
    if (!application)
        return nullptr;
    if (style && madeFor == application)
        return style;
    QStyle *base = QStyleFactory::create(application->name());
    if (!base || qstrcmp(base->metaObject()->className(), application->metaObject()->className()) != 0) {
        delete base;
        return nullptr;
    }
    style = new ValueFieldStyle(base);
    style->setParent(qApp);
    madeFor = application;
    return style;
}

} // namespace

bool ValueField::FrameKey::operator==(const FrameKey &other) const
{
    return rect == other.rect && state == other.state && colorGroup == other.colorGroup && palette == other.palette
           && direction == other.direction && lineWidth == other.lineWidth;
}

ValueField::FrameKey ValueField::frameKey(const QStyleOption *option)
{
    FrameKey key;
    key.rect = option->rect;
    key.state = int(option->state);
    key.colorGroup = int(option->palette.currentColorGroup());
    key.palette = option->palette.cacheKey();
    key.direction = int(option->direction);
    if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option))
        key.lineWidth = frame->lineWidth;
    return key;
}

ValueField::ValueField(QWidget *owner)
    : QLineEdit(owner)
{
    resize(kEditWidth, kEditHeight);
    // The fields show values and take no input. A disabled field would do
    // that too, but greys the very numbers the operator is watching.
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    if (QStyle *style = valueFieldStyle())
        setStyle(style);
}

void ValueField::showText(const QString &text)
{
    if (text == this->text())
        return;
    // Opaque for the repaint of this text only: the paint event drops it.
    if (keptFits())
        setAttribute(Qt::WA_OpaquePaintEvent, true);
    setText(text);
}

void ValueField::setStale(bool stale, const QString &tip)
{
    setToolTip(stale ? tip : QString());
    if (stale == m_stale)
        return;
    m_stale = stale;
    // The text colour alone: a greyed number still reads, and says it is old.
    // An empty palette gives the field back the one it inherits.
    QPalette colours;
    if (stale) {
        colours = palette();
        colours.setColor(QPalette::Text, colours.color(QPalette::Disabled, QPalette::Text));
    }
    setPalette(colours);
}

bool ValueField::paintKeptFrame(QPainter *painter, const QStyleOption *option) const
{
    if (!m_useKept)
        return false;
    if (!(frameKey(option) == m_keptKey)) {
        m_keptMissed = true;
        return false;
    }
    painter->drawImage(option->rect.topLeft(), m_kept);
    return true;
}

bool ValueField::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ActivationChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
        // What lies beneath, or the frame, may look different now.
        dropKept();
        break;
    default: break;
    }
    return QLineEdit::event(event);
}

void ValueField::paintEvent(QPaintEvent *event)
{
    const bool ownText = testAttribute(Qt::WA_OpaquePaintEvent);
    if (ownText) {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        m_useKept = keptFits();
    } else {
        // Only a repaint of the whole field has everything beneath it fresh.
        m_useKept = event->region().contains(rect()) && keepFrame();
    }
    const bool usedKept = m_useKept;
    m_keptMissed = false;
    QLineEdit::paintEvent(event);
    m_useKept = false;
    if (ownText && (!usedKept || m_keptMissed)) {
        // Nothing was painted beneath this time (the window changed in the
        // same pass): an ordinary repaint puts it right.
        dropKept();
        update();
    }
}

bool ValueField::keepFrame()
{
    // Only the window's own backing store holds what the parents have just
    // painted beneath; a grab or a render into a pixmap does not.
    QBackingStore *store = window()->backingStore();
    if (!store)
        return false;
    QPaintDevice *device = nullptr;
    {
        QPainter probe(this);
        if (probe.paintEngine())
            device = probe.paintEngine()->paintDevice();
    }
    if (!device || device != store->paintDevice() || device->devType() != QInternal::Image)
        return false;
    const auto *image = static_cast<const QImage *>(device);
    const qreal ratio = image->devicePixelRatio();
    const int scale = qRound(ratio);
    if (scale < 1 || !qFuzzyCompare(ratio, qreal(scale)))
        return false;
    const QPoint place = mapTo(window(), QPoint(0, 0));
    const QRect source(place * scale, size() * scale);
    if (!image->rect().contains(source))
        return false;

    QImage kept = image->copy(source);
    kept.setDevicePixelRatio(ratio);
    QStyleOptionFrame option;
    initStyleOption(&option);
    {
        QPainter painter(&kept);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    }
    m_kept = kept;
    m_keptKey = frameKey(&option);
    m_keptPlace = place;
    m_keptWindowSize = window()->size();
    return true;
}

bool ValueField::keptFits() const
{
    return !m_kept.isNull() && isVisible() && m_keptWindowSize == window()->size()
           && m_keptPlace == mapTo(window(), QPoint(0, 0))
           && qFuzzyCompare(m_kept.devicePixelRatio(), devicePixelRatioF());
}

void ValueField::dropKept()
{
    m_kept = QImage();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}
