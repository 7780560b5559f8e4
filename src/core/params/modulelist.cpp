/*
 * Turns typed module lists into module numbers and back. Parsing walks the text item by item,
 * marks the modules of each range in a table of flags, and gives up at the first bad item, so no
 * partial list gets out. The reverse direction sorts a copy, drops repeats and folds consecutive
 * numbers into ranges.
 */
#include "core/params/modulelist.h"

#include "core/bus/modules.h"
#include "core/layout/viewlayout.h"

#include <algorithm>

namespace {
bool isSeparator(QChar c)
{
    return c == QLatin1Char(',') || c.isSpace();
}

// Plain digits only: "+3" or "0x3" are typing slips, not module numbers.
// Anything above the last module is out of range however long it is.
std::optional<int> moduleNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    int number = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // Capping at each digit keeps a long number from overflowing and still leaves it out of
        // range: with 64 modules, "640" goes 6, 64, 64.
        number = std::min(number * 10 + (c.unicode() - '0'), kModuleCount);
    }
    return number;
}
} // namespace

std::optional<QVector<int>> parseModuleList(const QString &text, QString *error)
{
    auto fail = [error](const QString &message) -> std::optional<QVector<int>> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    // One flag per module makes overlaps harmless and the order of typing irrelevant: "5, 3-5"
    // gives 3, 4, 5.
    QVector<bool> chosen(kModuleCount, false);
    bool any = false;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        while (pos < size && isSeparator(text.at(pos)))
            ++pos;
        if (pos == size)
            break;
        // An item is a word up to a separator or "-"; blanks may stand around
        // the "-" of a range, so "4 - 10" is the range the person meant.
        const qsizetype start = pos;
        while (pos < size && !isSeparator(text.at(pos)) && text.at(pos) != QLatin1Char('-'))
            ++pos;
        const QString first = text.mid(start, pos - start);
        QString last = first;
        // Looks past blanks without moving pos, so that in "4 5" the 4 stands alone and the 5
        // becomes the next item.
        qsizetype dash = pos;
        while (dash < size && text.at(dash).isSpace())
            ++dash;
        if (dash < size && text.at(dash) == QLatin1Char('-')) {
            pos = dash + 1;
            while (pos < size && text.at(pos).isSpace())
                ++pos;
            const qsizetype lastStart = pos;
            while (pos < size && !isSeparator(text.at(pos)))
                ++pos;
            // The end stops only at a separator, so "4-" leaves last empty and "4-10-12" leaves
            // "10-12"; moduleNumber turns down both.
            last = text.mid(lastStart, pos - lastStart);
        }
        const QString item = text.mid(start, pos - start);
        const std::optional<int> from = moduleNumber(first);
        const std::optional<int> to = moduleNumber(last);
        if (!from || !to)
            return fail(QStringLiteral("'%1' is not a module number or a range such as 4-10").arg(item));
        if (*from >= kModuleCount || *to >= kModuleCount)
            return fail(QStringLiteral("'%1' is outside the modules 0 to %2").arg(item).arg(kModuleCount - 1));
        if (*from > *to)
            return fail(QStringLiteral("'%1' runs backwards; write %2-%3").arg(item).arg(*to).arg(*from));
        for (int module = *from; module <= *to; ++module)
            chosen[module] = true;
        any = true;
    }
    // An empty text, or one of commas and blanks alone, gets here without an item.
    if (!any)
        return fail(QStringLiteral("no module is given"));
    QVector<int> modules;
    for (int module = 0; module < kModuleCount; ++module) {
        if (chosen.at(module))
            modules.append(module);
    }
    return modules;
}

QString moduleListText(const QVector<int> &modules)
{
    QVector<int> sorted = modules;
    std::sort(sorted.begin(), sorted.end());
    // unique drops only equal neighbours, hence the sort before it.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QStringList items;
    for (qsizetype i = 0; i < sorted.size();) {
        // end moves on while the next number is one higher: 3, 4, 5, 12 gives "3-5", then "12".
        qsizetype end = i;
        while (end + 1 < sorted.size() && sorted.at(end + 1) == sorted.at(end) + 1)
            ++end;
        // A run of two is "3-4", shorter than "3, 4" and read back the same.
        items.append(end == i ? QString::number(sorted.at(i))
                              : QStringLiteral("%1-%2").arg(sorted.at(i)).arg(sorted.at(end)));
        i = end + 1;
    }
    return items.join(QStringLiteral(", "));
}
