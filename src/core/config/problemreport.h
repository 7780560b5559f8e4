#pragma once

#include <QString>
#include <QStringList>

// The problems start-up met, for one message box. A file edited by hand can
// hold any number of bad lines; the box names the first few and counts the
// rest, so that neither the time to show it nor the memory it takes grows
// with the file.
class ProblemReport
{
public:
    static constexpr int ShownLimit = 20;
    // A line longer than this is shown cut, with an ellipsis.
    static constexpr int LineLimit = 200;

    void add(const QString &problem);
    // Counts a problem that will not be shown, without its text.
    void addUnshown() { ++m_more; }
    bool full() const { return m_shown.size() >= ShownLimit; }
    // The problems kept for showing, in the order they were added.
    QStringList shown() const { return m_shown; }
    // All problems added, shown or not.
    qint64 count() const { return m_shown.size() + m_more; }
    bool isEmpty() const { return count() == 0; }
    // The text of the box: the problems shown, then "… and N more".
    QString text() const;

    // line, cut to LineLimit characters.
    static QString shortened(const QString &line);

private:
    QStringList m_shown;
    qint64 m_more = 0;
};
