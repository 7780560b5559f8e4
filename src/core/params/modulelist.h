#pragma once

#include <QString>
#include <QVector>

#include <optional>

// The modules a copy goes to, typed as "4-10, 12": numbers and ranges a-b
// (a not above b) of modules 0..63, separated by commas and/or blanks.
// The result is ascending, each module once. Nothing, with the offending
// item named in *error, for an empty text, an item that is no number or
// range, a module out of 0..63, or a range that runs backwards.
std::optional<QVector<int>> parseModuleList(const QString &text, QString *error);

// The shortest text that parses back to modules: "3-5, 12".
QString moduleListText(const QVector<int> &modules);
