#pragma once

#include <QString>
#include <qnamespace.h>

// One line of the automation channel, taken apart before any widget is
// looked at, so that what the channel accepts is decided in one place.
//
//   click NAME            type NAME TEXT...     key NAME KEYNAME
//   clear NAME            tab NAME INDEX        check NAME 0|1
//   text NAME             visible NAME          select NAME INDEX
//   trigger NAME          minimize              restore
//   quit
//
// Words are separated by spaces. TEXT is everything after the one space that
// follows NAME, spaces included. KEYNAME is Return, Enter, Escape, Backspace
// or Tab. Verbs and key names are matched exactly. The NAME of trigger is
// that of a menu item's action, which no widget stands for.
struct AutomationCommand
{
    enum class Verb {
        Invalid,
        Click,
        Type,
        Key,
        Clear,
        Tab,
        Check,
        Text,
        Tip,
        Visible,
        Select,
        Trigger,
        Minimize,
        Restore,
        Quit
    };

    Verb verb = Verb::Invalid;
    // The objectName of the widget, or of the action for trigger; empty for
    // the verbs about the main window.
    QString name;
    // The rest of the line as written: the text of type, the key name of key,
    // the number of tab, check and select.
    QString argument;
    // The argument read as a number (tab, select, check) or key (key).
    int number = -1;
    Qt::Key key = Qt::Key_unknown;
    // Why the line was refused; set exactly when verb is Invalid.
    QString error;
};

AutomationCommand parseAutomationCommand(const QString &line);

// A value made safe for the one line of an answer: a backslash and the
// line breaks are written as \\, \n and \r.
QString escapeAutomationValue(const QString &value);
