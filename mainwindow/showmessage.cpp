#include "showmessage.h"

#include "appinfo.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QSpacerItem>

namespace {

// Beside its title a title bar holds the window icon and the buttons to
// minimise and close; short messages would otherwise elide the title.
constexpr int TitleBarAllowance = 160;

MessageSink &sink()
{
    static MessageSink current;
    return current;
}

void fitTitle(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const int width = QFontMetrics(QGuiApplication::font()).horizontalAdvance(box.windowTitle()) + TitleBarAllowance;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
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
    fitTitle(box);
    box.exec();
}

MessageSink SetMessageSink(MessageSink newSink)
{
    MessageSink previous = std::move(sink());
    sink() = std::move(newSink);
    return previous;
}
