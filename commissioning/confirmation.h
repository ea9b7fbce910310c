#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every yes-or-no question the commissioning windows ask goes through here,
// so that tests can answer instead of blocking on a modal box.
using ConfirmationSink = std::function<bool(const QString &text)>;

// True when the user agrees; No is the default button.
bool AskConfirmation(QWidget *parent, const QString &text, const QString &title);

// Replaces the modal box (nullptr restores it) and returns the previous sink.
ConfirmationSink SetConfirmationSink(ConfirmationSink sink);
