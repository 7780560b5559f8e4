/*
 * Collects problem texts up to a fixed number and counts the rest. Errors fill the front of the
 * one shared list and other problems follow, so a late error can push out the last ordinary one.
 */
#include "core/config/problemreport.h"

#include "core/config/confgrammar.h"
#include "core/config/unusedlines.h"

void ProblemReport::add(const QString &problem)
{
    if (m_shown.size() < ShownLimit)
        m_shown.append(problem);
    else
        ++m_more;
}

void ProblemReport::addError(const QString &problem)
{
    if (m_errors >= ShownLimit) {
        ++m_more;
        return;
    }
    // Fewer than ShownLimit errors in a full list means the last entry is an ordinary problem.
    // With 20 of those, a first error leaves 20 shown and 1 counted.
    if (full()) {
        m_shown.removeLast();
        ++m_more;
    }
    m_shown.insert(m_errors++, problem);
}

void ProblemReport::addUnusedLines(const UnusedLines &unused)
{
    for (const ConfigProblem &problem : unused.listed) {
        if (problem.lineNumber == unused.conversionErrorLine)
            addError(describe(problem));
        else if (full())
            addUnshown();
        else
            add(describe(problem));
    }
    m_more += unused.unlisted;
}

QString ProblemReport::text() const
{
    QString text = m_shown.join(QLatin1String("\n\n"));
    if (m_more > 0)
        text += QStringLiteral("\n\n\u2026 and %1 more").arg(m_more);
    return text;
}

QString ProblemReport::shortened(const QString &line)
{
    if (line.size() <= LineLimit)
        return line;
    return line.left(LineLimit) + QChar(0x2026);
}

QString ProblemReport::describe(const ConfigProblem &problem)
{
    // The two texts go in with one arg() call, so a "%3" in the message stays as it is.
    return QStringLiteral("Korvane.conf line %1: %2\n    %3")
        .arg(problem.lineNumber)
        .arg(shortened(problem.message), shortened(problem.line));
}
