#include "screencentre.h"

#include <QScreen>
#include <QWidget>

void CentreOnScreen(QWidget *window)
{
    if (const QScreen *display = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(display->availableGeometry().center());
        window->move(frame.topLeft());
    }
}
