/*
 * Parses one line of text into an AutomationCommand. The first word is looked up in kVerbs, and
 * the shape found there decides what has to follow it and which checks run. The verb is set last
 * on the accepting paths, so a command that fails halfway is never returned with a valid verb.
 * Each call works on its line alone.
 */
#include "core/automation/automationcommand.h"

#include "core/platform/lineescape.h"

#include <QStringList>

#include <algorithm>

namespace {
using Verb = AutomationCommand::Verb;

// What follows the verb.
enum class Shape { Bare, Name, NameText, NameKey, NameIndex, NameFlag };

struct VerbInfo
{
    const char *word;
    Verb verb;
    Shape shape;
};

// A verb with an existing shape needs only a row here and its enumerator; a new shape also needs
// its own handling in the parser.
constexpr VerbInfo kVerbs[] = {
    {"click", Verb::Click, Shape::Name},     {"type", Verb::Type, Shape::NameText},
    {"key", Verb::Key, Shape::NameKey},      {"clear", Verb::Clear, Shape::Name},
    {"tab", Verb::Tab, Shape::NameIndex},    {"check", Verb::Check, Shape::NameFlag},
    {"text", Verb::Text, Shape::Name},       {"visible", Verb::Visible, Shape::Name},
    {"tip", Verb::Tip, Shape::Name},         {"select", Verb::Select, Shape::NameIndex},
    {"trigger", Verb::Trigger, Shape::Name}, {"minimize", Verb::Minimize, Shape::Bare},
    {"restore", Verb::Restore, Shape::Bare}, {"quit", Verb::Quit, Shape::Bare},
};

struct KeyInfo
{
    const char *word;
    Qt::Key key;
};

constexpr KeyInfo kKeys[] = {
    {"Return", Qt::Key_Return},       {"Enter", Qt::Key_Enter}, {"Escape", Qt::Key_Escape},
    {"Backspace", Qt::Key_Backspace}, {"Tab", Qt::Key_Tab},
};

// Starts from a fresh command, so the verb stays Invalid and no name or argument read so far leaks
// into the refusal.
AutomationCommand refused(const QString &reason)
{
    AutomationCommand command;
    command.error = reason;
    return command;
}

// The word that starts at from, and where the text after it starts.
QString wordAt(const QString &line, qsizetype from, qsizetype *next)
{
    // At the end of the line no space is found: the word is empty and next stays at the line's
    // size.
    qsizetype end = line.indexOf(QLatin1Char(' '), from);
    if (end < 0)
        end = line.size();
    *next = end;
    return line.mid(from, end - from);
}

qsizetype skipSpaces(const QString &line, qsizetype from)
{
    while (from < line.size() && line.at(from) == QLatin1Char(' '))
        ++from;
    return from;
}
} // namespace

AutomationCommand parseAutomationCommand(const QString &line)
{
    QString text = line;
    // A client that ends its lines the other way is still understood.
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    // This test takes tabs for blanks as well, but words are split at spaces only, so a tab
    // elsewhere becomes part of a word.
    if (text.trimmed().isEmpty())
        return refused(QStringLiteral("empty command"));

    qsizetype at = skipSpaces(text, 0);
    // The start is passed by value, so at can be read and then overwritten by the same call.
    const QString verbWord = wordAt(text, at, &at);
    const VerbInfo *info = nullptr;
    for (const VerbInfo &candidate : kVerbs) {
        if (verbWord == QLatin1String(candidate.word))
            info = &candidate;
    }
    if (!info)
        return refused(QStringLiteral("unknown command \"%1\"").arg(verbWord));

    AutomationCommand command;
    at = skipSpaces(text, at);
    if (info->shape == Shape::Bare) {
        // Spaces were skipped just before, so trailing ones after a bare verb are accepted.
        if (at < text.size())
            return refused(QStringLiteral("%1 takes nothing after it").arg(verbWord));
        command.verb = info->verb;
        return command;
    }

    // A menu item is an action, not a widget; the reason should not send
    // whoever reads it looking for a widget.
    const QString nameKind = info->verb == Verb::Trigger ? QStringLiteral("an action name")
                                                         : QStringLiteral("a widget name");
    command.name = wordAt(text, at, &at);
    if (command.name.isEmpty())
        return refused(QStringLiteral("%1 needs %2").arg(verbWord, nameKind));

    // After "type edit  a b" with two spaces, at is on the first of them and the text is " a b".
    // Both "type edit" and "type edit " are refused, while a text made of blanks alone is
    // accepted.
    if (info->shape == Shape::NameText) {
        // Exactly one space separates the name from the text: the others belong to it.
        command.argument = at < text.size() ? text.mid(at + 1) : QString();
        if (command.argument.isEmpty())
            return refused(QStringLiteral("type needs the text to type"));
        command.verb = info->verb;
        return command;
    }

    // Empty parts are dropped, so extra spaces between or after the words do not count.
    const QStringList rest = text.mid(at).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (info->shape == Shape::Name) {
        if (!rest.isEmpty())
            return refused(QStringLiteral("%1 takes only %2").arg(verbWord, nameKind));
        command.verb = info->verb;
        return command;
    }
    // Only the key, index and flag shapes get here, and they take exactly one word: a second one
    // is refused, not ignored.
    if (rest.size() != 1)
        return refused(QStringLiteral("%1 needs a widget name and one more word").arg(verbWord));
    command.argument = rest.constFirst();

    switch (info->shape) {
    case Shape::NameKey:
        for (const KeyInfo &candidate : kKeys) {
            if (command.argument == QLatin1String(candidate.word))
                command.key = candidate.key;
        }
        // Key_unknown is the field's initial value, so it still stands when no table entry
        // matched.
        if (command.key == Qt::Key_unknown)
            return refused(QStringLiteral("unknown key \"%1\"; known are Return, Enter, Escape, Backspace, Tab")
                               .arg(command.argument));
        break;
    case Shape::NameIndex: {
        bool ok = false;
        // Digits only: no sign, no blanks, no other base.
        const bool digits = std::all_of(command.argument.cbegin(), command.argument.cend(),
                                        [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
        // toInt alone would also take a sign, as in "+3". ok stays false when the digit test
        // fails, and toInt clears it on overflow, so "-1" and "3000000000" are both refused; "007"
        // gives 7. The argument is never empty here, for which all_of would be true.
        command.number = digits ? command.argument.toInt(&ok) : -1;
        if (!ok)
            return refused(QStringLiteral("%1 needs an index, not \"%2\"").arg(verbWord, command.argument));
        break;
    }
    case Shape::NameFlag:
        // Compared as text, so "01" is refused.
        if (command.argument == QLatin1String("0"))
            command.number = 0;
        else if (command.argument == QLatin1String("1"))
            command.number = 1;
        else
            return refused(QStringLiteral("check needs 0 or 1, not \"%1\"").arg(command.argument));
        break;
    // These shapes have returned above; they are listed so that the switch names each shape.
    case Shape::Bare:
    case Shape::Name:
    case Shape::NameText: break;
    }
    command.verb = info->verb;
    return command;
}

QString escapeAutomationValue(const QString &value)
{
    return platform::escapeLineEnds(value);
}
