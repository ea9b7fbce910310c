/*
 * Asks yes-or-no questions through a modal message box unless a replaceable sink is installed to
 * answer instead. Two process-wide sinks hold that choice, and each question looks them up when it
 * is asked. The setters hand back the previous sink so a caller can restore it afterwards.
 */
#include "confirmation.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>

namespace {

ConfirmationSink &sink()
{
    static ConfirmationSink current;
    return current;
}

OptOutSink &optOutSink()
{
    static OptOutSink current;
    return current;
}

QString stopAskingText()
{
    return QCoreApplication::translate("Confirmation", "不再询问");
}

} // namespace

bool AskConfirmation(QWidget *parent, const QString &text, const QString &title)
{
    if (sink())
        return sink()(text);
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

ConfirmationSink SetConfirmationSink(ConfirmationSink newSink)
{
    ConfirmationSink previous = std::move(sink());
    sink() = std::move(newSink);
    return previous;
}

ConfirmationAnswer AskConfirmationOrStopAsking(QWidget *parent, const QString &text, const QString &title)
{
    // The order matters: this sink can report a ticked box, while the plain one below supplies
    // only the yes or no.
    if (optOutSink())
        return optOutSink()(text);
    if (sink())
        return {sink()(text), false};
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    // The stack-allocated box owns the checkbox, so its state must be read before this function
    // returns.
    auto *stopAsking = new QCheckBox(stopAskingText(), &box);
    stopAsking->setObjectName(QStringLiteral("stopAskingBox"));
    box.setCheckBox(stopAsking);
    const bool agreed = box.exec() == QMessageBox::Yes;
    return {agreed, agreed && stopAsking->isChecked()};
}

OptOutSink SetOptOutSink(OptOutSink newSink)
{
    OptOutSink previous = std::move(optOutSink());
    optOutSink() = std::move(newSink);
    return previous;
}
