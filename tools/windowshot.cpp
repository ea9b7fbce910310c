// Renders the main window to a PNG, for the documentation:
//   htx7520-windowshot OUTPUT.png
// Ports come from the system and HTX7520_PORTS as in the tool; messages that
// would block (no port found) are skipped.
#include "frmmain.h"
#include "showmessage.h"
#include "songfont.h"

#include <QApplication>
#include <QPixmap>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: htx7520-windowshot OUTPUT.png\n";
        return 2;
    }
    SongFont::InstallSubstitutions();
    SetMessageSink([](const MessageRecord &) {});
    frmMain window;
    window.show();
    QCoreApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        QTextStream(stderr) << "htx7520-windowshot: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
