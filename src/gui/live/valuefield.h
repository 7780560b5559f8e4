#pragma once

#include <QImage>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtGlobal>

class QPainter;
class QStyleOption;

// A read-only field whose text the poll answers rewrite twenty times a
// second. Under X most of what a plain line edit costs for a new text is not
// the text: it is not opaque (its corners are round), so the page, the tab
// pane and the window behind it are repainted with it, and the style draws
// its anti-aliased frame again. This field keeps, from the last ordinary
// repaint, what lay beneath it with the frame drawn on top, and repaints a
// text of its own over that copy as an opaque widget. Every other repaint is
// an ordinary one and takes a fresh copy.
class ValueField final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ValueField)
public:
    explicit ValueField(QWidget *owner);

    // Shows text; a text already shown is not painted again.
    void showText(const QString &text);
    // Greys the text, or gives it its colour back; tip says since when.
    void setStale(bool stale, const QString &tip = QString());
    bool isStale() const { return m_stale; }

    // For the field's style: paints the kept frame, if this repaint may use
    // it and it was drawn for the same state; true when it did.
    bool paintKeptFrame(QPainter *painter, const QStyleOption *option) const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What the frame was drawn for; a frame for anything else is drawn anew.
    struct FrameKey
    {
        QRect rect;
        int state = 0;
        int colorGroup = 0;
        qint64 palette = 0;
        int direction = 0;
        int lineWidth = 0;
        bool operator==(const FrameKey &other) const;
    };
    static FrameKey frameKey(const QStyleOption *option);

    bool keepFrame();
    bool keptFits() const;
    void dropKept();

    // What lay beneath the field, with the frame drawn on it.
    QImage m_kept;
    FrameKey m_keptKey;
    QPoint m_keptPlace;
    QSize m_keptWindowSize;
    bool m_useKept = false;
    mutable bool m_keptMissed = false;
    bool m_stale = false;
};
