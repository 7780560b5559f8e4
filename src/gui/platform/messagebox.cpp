/*
 * Shows the program's notices and yes/no questions as modal Qt boxes, or hands them to an
 * installed handler instead. Notices and questions have separate handler slots, so replacing one
 * leaves the other on screen. Each call looks at its slot first and builds a box only when that
 * slot is empty.
 */
#include "gui/platform/messagebox.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
// The static is built on the first call, so a handler can be installed however early that happens.
// The reference lets the setter assign to the same object that showMessageBox reads.
std::function<void(const MessageBoxRequest &)> &boxHandler()
{
    static std::function<void(const MessageBoxRequest &)> handler;
    return handler;
}

QMessageBox::Icon toQt(MessageBoxRequest::Icon icon)
{
    switch (icon) {
    case MessageBoxRequest::Icon::Information: return QMessageBox::Information;
    case MessageBoxRequest::Icon::Warning: return QMessageBox::Warning;
    case MessageBoxRequest::Icon::Critical: return QMessageBox::Critical;
    // Without a default label, compilers can warn when a new icon is not handled here.
    case MessageBoxRequest::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

void showMessageBox(const MessageBoxRequest &request)
{
    if (boxHandler()) {
        boxHandler()(request);
        return;
    }
    // No owner window: the box must not depend on which window is alive.
    QMessageBox box(toQt(request.icon), request.caption, request.text, QMessageBox::Ok);
    // Named for the automation channel, which finds widgets by name.
    box.setObjectName(QStringLiteral("MessageBox"));
    // button() finds the button because Ok was passed to the constructor; for a button not in the
    // box it returns null.
    box.button(QMessageBox::Ok)->setObjectName(QStringLiteral("okButton"));
    box.exec();
}

namespace {
std::function<bool(const MessageBoxRequest &)> &questionHandler()
{
    static std::function<bool(const MessageBoxRequest &)> handler;
    return handler;
}
} // namespace

bool askYesNo(const QString &caption, const QString &text)
{
    const MessageBoxRequest request{caption, text, MessageBoxRequest::Icon::Warning};
    if (questionHandler())
        return questionHandler()(request);
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.button(QMessageBox::Yes)->setObjectName(QStringLiteral("yesButton"));
    box.button(QMessageBox::No)->setObjectName(QStringLiteral("noButton"));
    // Escape or closing the box counts as No, the only button with the No role, so only a press of
    // Yes gives true.
    return box.exec() == QMessageBox::Yes;
}

void setQuestionHandler(std::function<bool(const MessageBoxRequest &)> handler)
{
    questionHandler() = std::move(handler);
}

void setMessageBoxHandler(std::function<void(const MessageBoxRequest &)> handler)
{
    boxHandler() = std::move(handler);
}
