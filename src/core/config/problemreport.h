#pragma once

#include <QString>
#include <QStringList>

struct ConfigProblem;
struct UnusedLines;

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
    // A problem that changes what the program does: shown ahead of those
    // added with add(), whenever it comes, in the place of the last of them
    // when the report is full; counted unshown only behind ShownLimit errors.
    void addError(const QString &problem);
    // Counts a problem that will not be shown, without its text.
    void addUnshown() { ++m_more; }
    // The lines of the configuration nothing uses: a conversion error among
    // them as an error, the rest in line order.
    void addUnusedLines(const UnusedLines &unused);
    bool full() const { return m_shown.size() >= ShownLimit; }
    // The problems kept for showing: the errors, then the others, each in the
    // order they were added.
    QStringList shown() const { return m_shown; }
    // All problems added, shown or not.
    qint64 count() const { return m_shown.size() + m_more; }
    bool isEmpty() const { return count() == 0; }
    // The text of the box: the problems shown, then "… and N more".
    QString text() const;

    // line, cut to LineLimit characters.
    static QString shortened(const QString &line);
    // "Korvane.conf line 7: why" and the line below it, both shortened.
    static QString describe(const ConfigProblem &problem);

private:
    QStringList m_shown;
    // The first m_errors of m_shown are errors.
    int m_errors = 0;
    qint64 m_more = 0;
};
