#pragma once

#include "core/config/confgrammar.h"

#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <climits>

// The lines of the configuration file that nothing uses, each with why.
struct UnusedLines
{
    // In line order, at most the limit asked for, and the conversion error
    // beyond it.
    QList<ConfigProblem> listed;
    // Those beyond the limit, counted only: a file of garbage must not cost
    // a message for each of its lines.
    qint64 unlisted = 0;
    // The line whose conversion error ended the button section, 0 for none.
    // It switched off every button after it, so it is listed whatever the
    // limit; there is one at most, as nothing after it is read.
    int conversionErrorLine = 0;

    qint64 count() const { return listed.size() + unlisted; }
};

// Reads lines as the parameter sheets (one per caption in sheetCaptions)
// and the function-button section read them, and names every line neither
// of them uses, or uses only in part, with why: a line they do not
// recognise (a mistyped keyword, an unknown section, a sheet header with
// stray blanks or of no sheet, control characters), a second header, an
// item line outside any sheet, a button line outside the section or after
// the error that ended it, a button number above 99, an unknown button or
// data kind. The button section's own errors are among them, in its words.
// Blank lines are not named, nor are parameters beyond what a sheet shows
// (the sheet reports those itself). listLimit bounds the problems listed;
// the rest are only counted.
UnusedLines findUnusedLines(const QStringList &lines, const QStringList &sheetCaptions, int listLimit = INT_MAX);
