#include "showmessage.h"

#include "appinfo.h"

namespace {

MessageSink &sink()
{
    static MessageSink current;
    return current;
}

} // namespace

void ShowMessage(QWidget *parent, const QString &text, QMessageBox::Icon icon, const QString &title)
{
    const MessageRecord record{text, title.isEmpty() ? AppInfo::ApplicationTitle() : title, icon};
    if (sink()) {
        sink()(record);
        return;
    }
    QMessageBox box(record.Icon, record.Title, record.Text, QMessageBox::Ok, parent);
    box.exec();
}

MessageSink SetMessageSink(MessageSink newSink)
{
    MessageSink previous = std::move(sink());
    sink() = std::move(newSink);
    return previous;
}
