#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every yes-or-no question the windows ask goes through here, so that tests
// can answer instead of blocking on a modal box.
using ConfirmationSink = std::function<bool(const QString &text)>;

// True when the user agrees; No is the default button.
bool AskConfirmation(QWidget *parent, const QString &text, const QString &title);

// Replaces the modal box (nullptr restores it) and returns the previous sink.
ConfirmationSink SetConfirmationSink(ConfirmationSink sink);

// A question the user may tell not to be asked again.
struct ConfirmationAnswer
{
    bool Agreed = false;
    // "不再询问" was ticked; it counts only with Yes, since No ends what
    // was asked for.
    bool StopAsking = false;
};
using OptOutSink = std::function<ConfirmationAnswer(const QString &text)>;

// The question with a "不再询问" box under it. Without a sink of its own, a
// test's ConfirmationSink answers it, the box unticked.
ConfirmationAnswer AskConfirmationOrStopAsking(QWidget *parent, const QString &text, const QString &title);
OptOutSink SetOptOutSink(OptOutSink sink);
