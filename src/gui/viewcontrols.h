#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTextDocument>
#include <QWidget>

// Control sizes the page layouts were drawn for. Qt's own defaults depend on
// the style and font, which would move every control computed from them, so
// the controls are given these sizes when they are made.
constexpr int kLabelHeight = 13;
constexpr int kEditHeight = 21;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kComboWidth = 145;
constexpr int kComboHeight = 21;
constexpr int kCheckWidth = 97;
constexpr int kCheckHeight = 17;
constexpr int kEditWidth = 121;

// Labels size themselves to their text, but keep the line height the layout
// relies on for the controls below them.
inline void setLabelText(QLabel *label, const QString &text)
{
    label->setText(text);
    label->resize(label->sizeHint().width(), kLabelHeight);
}

inline QLabel *newLabel(QWidget *parent, const QPoint &place)
{
    auto *label = new QLabel(parent);
    label->move(place);
    setLabelText(label, QString());
    return label;
}

inline QLineEdit *newEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->resize(kEditWidth, kEditHeight);
    return edit;
}

// Hints from the configuration carry CR line breaks (its own wrapping and
// the author's "\\"). The tool-tip shows them as lines; the status bar has
// one line, so there they become blanks.
// The configuration breaks its texts with carriage returns, which neither
// a label nor a tool-tip breaks at.
inline QString withLineFeeds(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

inline QString toolTipText(const QString &hint)
{
    QString text = withLineFeeds(hint);
    // Whatever the file says is meant literally, even if it looks like markup.
    if (Qt::mightBeRichText(text))
        text = QLatin1String("<p style='white-space:pre'>")
               + text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")) + QLatin1String("</p>");
    return text;
}

inline QString statusTipText(const QString &hint)
{
    QString text = hint;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// A hint shows as a tool-tip and, through the main window, in the status bar.
inline void setHint(QWidget *control, const QString &hint)
{
    control->setToolTip(toolTipText(hint));
    control->setStatusTip(statusTipText(hint));
}

// Values arrive twenty times a second, mostly unchanged; repainting a field
// that shows the same text again is most of what a poll would cost.
inline void showText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}
