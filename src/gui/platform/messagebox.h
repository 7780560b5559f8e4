#pragma once

#include <QString>

#include <functional>

// Every message box of the program goes through here, so that tests can
// record boxes instead of blocking on them.
struct MessageBoxRequest
{
    enum class Icon { None, Information, Warning, Critical };
    QString caption;
    QString text;
    Icon icon = Icon::None;
};

void showMessageBox(const MessageBoxRequest &request);
inline void showMessageBox(const QString &caption, const QString &text,
                           MessageBoxRequest::Icon icon = MessageBoxRequest::Icon::None)
{
    showMessageBox(MessageBoxRequest{caption, text, icon});
}

// Tests install a recorder; an empty handler restores the modal box.
void setMessageBoxHandler(std::function<void(const MessageBoxRequest &)> handler);

// A question with "Yes" and "No"; true for "Yes". "No" is the default, so an
// Enter pressed by habit keeps things as they are.
bool askYesNo(const QString &caption, const QString &text);
// Tests answer the questions themselves; an empty handler restores the box.
void setQuestionHandler(std::function<bool(const MessageBoxRequest &)> handler);
