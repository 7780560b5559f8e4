#include "gui/statusline.h"

#include "core/layout/mainlayout.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>

#include <cstring>

namespace {

// Characters the pieces are made for: what the counters are written with.
// Anything else (tabs, line breaks, scripts that shape across characters)
// goes to the label.
bool isPlainCharacter(QChar c)
{
    return c.unicode() >= 0x20 && c.unicode() < 0x7F;
}

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The counters need two runs of letters; other texts are rare.
constexpr int kMaxRuns = 64;
// Every digit at every place within a pixel is some hundreds of small images.
constexpr int kMaxPixels = 4096;

// The image the window's widgets paint into, when painter paints into it.
const QImage *windowImage(const QWidget *widget, QPainter &painter)
{
    QBackingStore *store = widget->window()->backingStore();
    QPaintEngine *engine = painter.paintEngine();
    if (!store || !engine)
        return nullptr;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device != store->paintDevice() || device->devType() != QInternal::Image)
        return nullptr;
    return static_cast<const QImage *>(device);
}

bool isWhole(qreal value)
{
    return value == qreal(qRound(value));
}

} // namespace

bool CountersPanel::PixelsKey::operator==(const PixelsKey &other) const
{
    return format == other.format && scale == other.scale && background == other.background && text == other.text
           && rows == other.rows && top == other.top;
}

CountersPanel::CountersPanel(QWidget *parent)
    : QLabel(parent)
{
    // The counters are plain text; a label left to guess would test each
    // new text for markup.
    setTextFormat(Qt::PlainText);
    m_digits.fill(NotShaped);
}

bool CountersPanel::drawsLikeLabel() const
{
    // The settings the label is painted by below; with any other the label
    // paints itself.
    return textFormat() == Qt::PlainText && !wordWrap() && alignment() == (Qt::AlignLeft | Qt::AlignVCenter)
           && margin() == 0 && indent() >= 0 && isEnabled() && !buddy() && !testAttribute(Qt::WA_StyleSheet)
           && !style()->inherits("QStyleSheetStyle");
}

void CountersPanel::paintEvent(QPaintEvent *event)
{
    if (!drawsLikeLabel() || !place()) {
        m_lastPainted = Painted::ByLabel;
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // A new text repaints the contents only; the frame is still there.
    if (!contentsRect().contains(event->rect()))
        drawFrame(&painter);

    // Where and how the label puts one line of text: left in the contents
    // less the indent, centred vertically on a whole pixel, clipped only
    // when it does not fit.
    const QRectF area(contentsRect().adjusted(indent(), 0, 0, 0));
    qreal top = (area.height() - m_lineHeight) / 2;
    const QTransform &transform = painter.transform();
    if (transform.type() <= QTransform::TxScale && transform.m22() != 0)
        top = -qRound(-top * transform.m22()) / transform.m22();
    const QPointF origin(area.x(), area.y() + top);
    if (!area.contains(QRectF(origin, QSizeF(m_width, m_lineHeight))))
        painter.setClipRect(area, Qt::IntersectClip);
    const QBrush text = palette().brush(foregroundRole());
    if (paintPixels(painter, area, top, text)) {
        m_lastPainted = Painted::Pixels;
        return;
    }
    m_lastPainted = Painted::Glyphs;
    painter.setPen(QPen(text, painter.pen().widthF()));
    painter.drawGlyphRun(origin, placedGlyphs());
}

bool CountersPanel::place()
{
    // A stream of texts other than counters does not grow the pieces
    // without end: past kMaxRuns runs of letters they start afresh.
    if (m_piecesDpi != logicalDpiY() || m_piecesFont != font() || m_runs.size() >= kMaxRuns) {
        dropPieces();
        m_piecesFont = font();
        m_piecesDpi = logicalDpiY();
    }
    const QString current = text();
    if (m_placedSet && current == m_placedText)
        return m_placedValid;
    m_placedText = current;
    m_placedSet = true;
    m_placedValid = false;
    m_placed.clear();
    m_glyphsReady = false;
    m_lineTried = false;
    // The label counts blanks at the end of a line differently from a line
    // that goes on; such a text is its to paint.
    if (current.isEmpty() || current.back() == u' ')
        return false;

    qreal x = 0;
    qreal width = 0;
    for (qsizetype start = 0; start < current.size();) {
        qsizetype end = start + 1;
        if (!isPlainCharacter(current.at(start)))
            return false;
        if (!isDigit(current.at(start))) {
            while (end < current.size() && !isDigit(current.at(end))) {
                if (!isPlainCharacter(current.at(end)))
                    return false;
                ++end;
            }
        }
        if (start > 0 && !joinsPlainly(current.at(start - 1), current.at(start)))
            return false;
        const int index = pieceFor(current.mid(start, end - start));
        if (index < 0)
            return false;
        const Piece &part = m_pieces[std::size_t(index)];
        m_placed.append({index, x});
        width = x + part.naturalWidth;
        x += part.advance;
        start = end;
    }
    m_width = width;
    m_placedValid = true;
    return true;
}

const QGlyphRun &CountersPanel::placedGlyphs()
{
    if (m_glyphsReady)
        return m_glyphs;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (const PlacedPiece &placed : std::as_const(m_placed)) {
        const Piece &part = m_pieces[std::size_t(placed.piece)];
        glyphs.append(part.glyphs);
        for (const QPointF &position : part.positions)
            positions.append(QPointF(position.x() + placed.x, position.y()));
    }
    m_glyphs = QGlyphRun();
    m_glyphs.setRawFont(m_rawFont);
    m_glyphs.setGlyphIndexes(glyphs);
    m_glyphs.setPositions(positions);
    m_glyphsReady = true;
    return m_glyphs;
}

std::optional<CountersPanel::Piece> CountersPanel::shaped(const QString &text)
{
    // Laid out as the label's painter lays out a line of its text.
    QTextLayout layout(text, m_piecesFont, this);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return std::nullopt;
    }
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    const bool oneLine = !layout.createLine().isValid();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (!oneLine || runs.size() != 1 || runs.first().glyphIndexes().size() != text.size())
        return std::nullopt;
    const QGlyphRun &run = runs.first();
    if (m_lineHeight < 0) {
        m_rawFont = run.rawFont();
        m_lineHeight = line.height();
    } else if (run.rawFont() != m_rawFont || line.height() != m_lineHeight) {
        // A character from another font: its line may be taller.
        return std::nullopt;
    }
    Piece piece;
    piece.glyphs = run.glyphIndexes();
    piece.positions = run.positions();
    piece.advance = line.cursorToX(int(text.size()));
    piece.naturalWidth = line.naturalTextWidth();
    return piece;
}

int CountersPanel::pieceFor(const QString &text)
{
    int *known = nullptr;
    if (text.size() == 1 && isDigit(text.front())) {
        known = &m_digits[std::size_t(text.front().unicode() - u'0')];
    } else {
        known = &m_runs.insert(text, m_runs.value(text, NotShaped)).value();
    }
    if (*known == NotShaped) {
        std::optional<Piece> piece = shaped(text);
        if (piece) {
            m_pieces.push_back(std::move(*piece));
            *known = int(m_pieces.size()) - 1;
        } else {
            *known = Unusable;
        }
    }
    return *known;
}

bool CountersPanel::joinsPlainly(QChar left, QChar right)
{
    const quint32 key = quint32(left.unicode()) << 16 | right.unicode();
    const auto known = m_pairs.constFind(key);
    if (known != m_pairs.constEnd())
        return *known;
    // Two pieces may stand side by side where the font, shaping the two
    // characters together, puts them where each alone would go.
    const std::optional<Piece> first = shaped(QString(left));
    const std::optional<Piece> second = shaped(QString(right));
    const std::optional<Piece> both = shaped(QString(left) + right);
    bool plain = first && second && both;
    if (plain) {
        plain = both->glyphs == QList<quint32>{first->glyphs.front(), second->glyphs.front()}
                && both->positions.front() == first->positions.front()
                && both->positions.back() == second->positions.front() + QPointF(first->advance, 0)
                && both->advance == first->advance + second->advance
                && both->naturalWidth == first->advance + second->naturalWidth;
    }
    m_pairs.insert(key, plain);
    return plain;
}

bool CountersPanel::paintPixels(QPainter &painter, const QRectF &area, qreal top, const QBrush &text)
{
    // Kept pixels are what the glyphs blend to on the panel's own background
    // in the window's image; into anything else, or on any other background
    // (a pattern, a window shining through), the glyphs are drawn.
    const QImage *image = windowImage(this, painter);
    if (!image || image->depth() < 8 || image->depth() % 8 != 0)
        return false;
    const qreal ratio = image->devicePixelRatio();
    const int scale = qRound(ratio);
    if (scale < 1 || !qFuzzyCompare(ratio, qreal(scale)))
        return false;
    const QBrush background = palette().brush(backgroundRole());
    if (!autoFillBackground() || testAttribute(Qt::WA_NoSystemBackground) || background.style() != Qt::SolidPattern
        || !background.isOpaque() || text.style() != Qt::SolidPattern)
        return false;
    const PixelsKey key{int(image->format()), scale, background.color().rgba(), text.color().rgba(),
                        int(area.height()),   top};
    if (!(key == m_pixelsKey)) {
        dropPixels();
        m_pixelsKey = key;
    }
    if (!m_lineTried) {
        m_lineTried = true;
        m_lineUsable = buildLine();
    }
    if (!m_lineUsable)
        return false;
    if (!m_line.isNull())
        painter.drawImage(QPointF(area.x() + m_lineLeft, area.y()), m_line);
    return true;
}

const CountersPanel::Pixels &CountersPanel::pixelsFor(Piece &piece, int phase)
{
    const auto known = piece.pixels.constFind(phase);
    if (known != piece.pixels.constEnd())
        return *known;
    ++m_pixelsKept;
    Pixels &made = piece.pixels[phase];
    const int scale = m_pixelsKey.scale;
    const auto format = QImage::Format(m_pixelsKey.format);
    // Room around the piece for ink beyond its advance and its line.
    const int pad = qCeil(m_lineHeight) + 2;
    const int rows = m_pixelsKey.rows;
    QImage canvas(QSize((qCeil(piece.advance) + 2 * pad) * scale + 1, (rows + 2 * pad) * scale), format);
    if (canvas.isNull())
        return made;
    // Drawn as into the window's image, at its resolution.
    canvas.setDevicePixelRatio(scale);
    canvas.fill(QColor::fromRgba(m_pixelsKey.background));
    const int bytes = canvas.depth() / 8;
    const QByteArray ground(reinterpret_cast<const char *>(canvas.constScanLine(0)), bytes);
    {
        QGlyphRun run;
        run.setRawFont(m_rawFont);
        run.setGlyphIndexes(piece.glyphs);
        run.setPositions(piece.positions);
        QPainter painter(&canvas);
        painter.setPen(QColor::fromRgba(m_pixelsKey.text));
        painter.drawGlyphRun(QPointF(pad + qreal(phase) / 64 / scale, pad + m_pixelsKey.top), run);
    }
    // The ink: columns that differ from the background. Ink above or below
    // the text area would be cut off by kept pixels, which span it only.
    const int areaTop = pad * scale;
    const int areaBottom = (pad + rows) * scale;
    int first = canvas.width();
    int last = -1;
    for (int y = 0; y < canvas.height(); ++y) {
        const uchar *line = canvas.constScanLine(y);
        for (int x = 0; x < canvas.width(); ++x) {
            if (memcmp(line + qsizetype(x) * bytes, ground.constData(), std::size_t(bytes)) == 0)
                continue;
            if (y < areaTop || y >= areaBottom)
                return made;
            first = qMin(first, x);
            last = qMax(last, x);
        }
    }
    if (last >= 0) {
        made.image = canvas.copy(first, areaTop, last - first + 1, areaBottom - areaTop);
        made.left = first - pad * scale;
    }
    made.usable = true;
    return made;
}

bool CountersPanel::buildLine()
{
    const int scale = m_pixelsKey.scale;
    if (m_pixelsKept > kMaxPixels)
        forgetPiecePixels();
    // Where each piece starts: the whole pixel, and the 64ths within it.
    QList<QPair<int, int>> starts;
    for (const PlacedPiece &placed : std::as_const(m_placed)) {
        const qreal start = placed.x * scale;
        const int whole = qFloor(start);
        const qreal phase = (start - whole) * 64;
        if (!isWhole(phase))
            return false;
        starts.append({whole, qRound(phase)});
        // Made first, all of them: making one moves the others kept for the
        // same piece.
        pixelsFor(m_pieces[std::size_t(placed.piece)], qRound(phase));
    }

    struct Span
    {
        const QImage *image;
        int left;
    };
    QList<Span> spans;
    int left = 0;
    int right = 0;
    for (qsizetype i = 0; i < m_placed.size(); ++i) {
        const Piece &part = m_pieces[std::size_t(m_placed.at(i).piece)];
        const int whole = starts.at(i).first;
        const Pixels &pixels = *part.pixels.constFind(starts.at(i).second);
        if (!pixels.usable)
            return false;
        if (pixels.image.isNull())
            continue;
        const int inkLeft = whole + pixels.left;
        // Ink that meets the ink before it blends over it on the screen;
        // kept pixels would cover it instead.
        if (!spans.isEmpty() && inkLeft < right)
            return false;
        if (spans.isEmpty())
            left = inkLeft;
        right = inkLeft + pixels.image.width();
        spans.append({&pixels.image, inkLeft});
    }
    m_lineLeft = 0;
    if (spans.isEmpty()) {
        m_line = QImage();
        return true;
    }
    const int rows = m_pixelsKey.rows * scale;
    const QSize size(right - left, rows);
    // The line is as long as before unless a count gained a digit.
    if (m_line.size() != size || m_line.format() != QImage::Format(m_pixelsKey.format))
        m_line = QImage(size, QImage::Format(m_pixelsKey.format));
    if (m_line.isNull())
        return false;
    m_line.fill(QColor::fromRgba(m_pixelsKey.background));
    const int bytes = m_line.depth() / 8;
    uchar *const line = m_line.bits();
    const qsizetype lineStride = m_line.bytesPerLine();
    for (const Span &span : std::as_const(spans)) {
        const uchar *from = span.image->constBits();
        const qsizetype stride = span.image->bytesPerLine();
        const std::size_t length = std::size_t(span.image->width()) * std::size_t(bytes);
        uchar *to = line + qsizetype(span.left - left) * bytes;
        for (int y = 0; y < rows; ++y, from += stride, to += lineStride)
            memcpy(to, from, length);
    }
    m_line.setDevicePixelRatio(scale);
    m_lineLeft = qreal(left) / scale;
    return true;
}

void CountersPanel::forgetPiecePixels()
{
    for (Piece &piece : m_pieces)
        piece.pixels.clear();
    m_pixelsKept = 0;
}

void CountersPanel::dropPixels()
{
    forgetPiecePixels();
    m_line = QImage();
    m_lineTried = false;
}

void CountersPanel::dropPieces()
{
    dropPixels();
    m_placedSet = false;
    m_placedValid = false;
    m_placed.clear();
    m_glyphs = QGlyphRun();
    m_glyphsReady = false;
    m_piecesFont = QFont();
    m_piecesDpi = -1;
    m_rawFont = QRawFont();
    m_lineHeight = -1;
    m_pieces.clear();
    m_digits.fill(NotShaped);
    m_runs.clear();
    m_pairs.clear();
    m_pixelsKey = PixelsKey();
}

StatusLine::StatusLine(QWidget *parent)
    : QWidget(parent)
    , m_counters(new CountersPanel(this))
    , m_countersLate(new QTimer(this))
{
    setObjectName(QStringLiteral("StatusLine"));
    for (int i = 0; i < 3; ++i) {
        QLabel *panel = i == 2 ? m_counters : new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setIndent(2);
        // Opaque, so that a new text repaints the panel alone and not the
        // strip and the window beneath it.
        panel->setAutoFillBackground(true);
        m_panels[i] = panel;
    }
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
    m_panels[0]->setText(text);
    m_panels[0]->setToolTip(text);
}

void StatusLine::showHint(const QString &hint)
{
    m_panels[1]->setText(hint);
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
    m_counters->setText(m_pendingCounters);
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
