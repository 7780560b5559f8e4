#include "core/config/problemreport.h"

void ProblemReport::add(const QString &problem)
{
    if (m_shown.size() < ShownLimit)
        m_shown.append(problem);
    else
        ++m_more;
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
