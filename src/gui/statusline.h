#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QTimer;

// The label of the request counters, whose text changes with every poll. A
// plain label lays its text out and shapes it anew on every paint, and
// blends every glyph into the window again: together a quarter of what a
// poll cost. This one shapes each digit and each run of other characters
// once, places a new text from those pieces, and, painting into the window,
// copies the pieces' pixels as they were drawn the first time on the
// panel's background rather than blending their glyphs again. It is still a
// QLabel, for the label's font, palette and frame and for everything that
// reads its text.
// Pieces are put side by side only where the font places their neighbouring
// characters side by side on its own (no kerning, no ligature across them),
// and their pixels only where their ink does not meet. Any other text, and
// any other setting of the label than the counters' (word wrap, rich text,
// another alignment, disabled, a style sheet), is painted by the label
// itself, so it looks the same either way.
class CountersPanel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CountersPanel)
public:
    explicit CountersPanel(QWidget *parent = nullptr);

    // How the text was painted last: by the label, as glyphs placed from
    // the pieces, or as the pieces' kept pixels.
    enum class Painted { ByLabel, Glyphs, Pixels };
    Painted lastPainted() const { return m_lastPainted; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // A piece drawn on the background: the rows of the text area from
    // column left (device pixels from the whole pixel the piece starts in);
    // null without ink. Unusable when its ink leaves the text area.
    struct Pixels
    {
        QImage image;
        int left = 0;
        bool usable = false;
    };
    // A text shaped alone, as a line at (0, 0) holds it: glyph positions
    // carry the baseline.
    struct Piece
    {
        QList<quint32> glyphs;
        QList<QPointF> positions;
        // Where the next piece starts, and the width a line that ends with
        // this piece counts (negative right bearing of the last glyph too).
        qreal advance = 0;
        qreal naturalWidth = 0;
        // Its pixels on the panel's background for m_pixelsKey, by where
        // within a pixel the piece starts (in 64ths): glyphs are drawn
        // differently a fraction of a pixel apart.
        QHash<int, Pixels> pixels;
    };
    struct PlacedPiece
    {
        int piece = 0;
        qreal x = 0;
    };
    // What the kept pixels were drawn for.
    struct PixelsKey
    {
        int format = 0;
        int scale = 0;
        QRgb background = 0;
        QRgb text = 0;
        int rows = 0;
        qreal top = 0;
        bool operator==(const PixelsKey &other) const;
    };

    bool drawsLikeLabel() const;
    bool place();
    int pieceFor(const QString &text);
    std::optional<Piece> shaped(const QString &text);
    bool joinsPlainly(QChar left, QChar right);
    const QGlyphRun &placedGlyphs();
    bool paintPixels(QPainter &painter, const QRectF &area, qreal top, const QBrush &text);
    const Pixels &pixelsFor(Piece &piece, int phase);
    bool buildLine();
    void dropPieces();
    void forgetPiecePixels();
    void dropPixels();

    // What is placed: for m_placedText, valid unless the label paints it.
    QString m_placedText;
    bool m_placedValid = false;
    bool m_placedSet = false;
    QList<PlacedPiece> m_placed;
    qreal m_width = 0;
    // Made from m_placed when first needed.
    QGlyphRun m_glyphs;
    bool m_glyphsReady = false;
    QImage m_line;
    qreal m_lineLeft = 0;
    bool m_lineTried = false;
    bool m_lineUsable = false;
    Painted m_lastPainted = Painted::ByLabel;

    // The pieces, for m_piecesFont at m_piecesDpi.
    QFont m_piecesFont;
    int m_piecesDpi = -1;
    QRawFont m_rawFont;
    qreal m_lineHeight = -1;
    std::vector<Piece> m_pieces;
    // Index into m_pieces, or one of these.
    static constexpr int NotShaped = -1;
    static constexpr int Unusable = -2;
    std::array<int, 10> m_digits;
    QHash<QString, int> m_runs;
    QHash<quint32, bool> m_pairs;
    PixelsKey m_pixelsKey;
    int m_pixelsKept = 0;
};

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
    CountersPanel *countersPanel() const { return m_counters; }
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
    CountersPanel *m_counters = nullptr;
    // Counters not shown yet, null when there are none.
    QString m_pendingCounters;
    QTimer *m_countersLate = nullptr;
};
