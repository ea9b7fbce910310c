#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Every message the tool shows goes through here, so that tests can record
// messages instead of blocking on a modal box.
struct MessageRecord
{
    QString Text;
    QString Title;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

using MessageSink = std::function<void(const MessageRecord &)>;

// An OK-only box; an empty title means the application's title.
void ShowMessage(QWidget *parent, const QString &text, QMessageBox::Icon icon, const QString &title = {});

// Replaces the modal box (nullptr restores it) and returns the previous sink.
MessageSink SetMessageSink(MessageSink sink);
