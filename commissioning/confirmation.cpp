#include "confirmation.h"

#include <QMessageBox>

namespace {

ConfirmationSink &sink()
{
    static ConfirmationSink current;
    return current;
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
