#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>

// What one function button gets from the configuration file. Mirrors the
// definition fields of the on-screen button so the grammar stays testable
// without a window; the Velk page copies it onto its buttons.
struct ButtonDefinition
{
    bool inUse = false;
    QString caption;
    QString title;
    QString description;
    QString hint;
    qint32 registerWord = 0;
    quint8 dialogKind = 0;
    quint8 dataKind = 0;
    bool enabled = false;
};

constexpr int kButtonCount = 100;
using ButtonDefinitions = std::array<ButtonDefinition, kButtonCount>;

// A line of the configuration file that could not be used as written.
struct ConfigProblem
{
    int lineNumber = 0; // 1-based, as an editor shows it
    QString line;
    QString message;
};

// First line equal to header without regard to letter case (no trimming); -1 if none.
int indexOfHeader(const QStringList &lines, const QString &header);

// True for a line that can stand in a parameter block: it holds the item marker.
bool isItemLine(const QString &line);

// Label of one item line (quote rule).
QString itemLabel(const QString &line);

// Item lines of the block under "Sheet " + caption, in file order (empty if no header).
QStringList parameterBlock(const QStringList &lines, const QString &caption);

// Line index of the header of that block, or -1.
int parameterBlockHeader(const QStringList &lines, const QString &caption);

// Labels of the item lines of that block, in file order.
QStringList parameterLabels(const QStringList &lines, const QString &caption);

// Description text with "\" turned into CR and long lines broken after a blank.
QString wrapDescription(const QString &text);

quint8 dialogKindOf(const QString &keyword);
quint8 dataKindOf(const QString &keyword);

// The keywords those two know, in the order of their codes (the first gives 1).
QStringList dialogKindKeywords();
QStringList dataKindKeywords();

// A button whose line reached its data kind but named no button kind that
// anything handles is shown, and no more: clicking it could only complain.
bool canBeClicked(const ButtonDefinition &button);

// Where the function-button section lies, as line indexes: header is its
// "[FunctionButtons]" line (-1 without one, and then the section starts at
// the top of the file), first the first line read, end the line that ends it
// (the number of lines when none does).
struct ButtonSectionBounds
{
    int header = -1;
    int first = 0;
    int end = 0;
};
ButtonSectionBounds buttonSectionBounds(const QStringList &lines);

// True for a line of the section that the scan parses as a button line.
bool isButtonLine(const QString &line);

// What one button line did, beyond the fields it set: for whoever has to
// tell the user about the line afterwards.
struct ButtonLineResult
{
    int number = -1;        // the button it set; -1 when it set none
    bool stopsScan = false; // a conversion error: nothing after it is read
    bool dialogKindTaken = false;
    QString dialogKeyword;
    bool dataKindTaken = false;
    QString dataKeyword;
};

// Applies one button line (lineNumber 1-based) to buttons; a conversion error
// or a number above 99 is appended to problems.
ButtonLineResult applyButtonLine(const QString &line, int lineNumber, ButtonDefinitions &buttons,
                                 QList<ConfigProblem> &problems);

// Scans the function-button section and applies every button line to buttons.
// Problems (conversion errors, which end the scan; numbers above 99, which skip
// the line) are appended to problems.
void scanButtonSection(const QStringList &lines, ButtonDefinitions &buttons, QList<ConfigProblem> &problems);
