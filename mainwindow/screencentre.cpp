#include "screencentre.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

void CentreOnScreen(QWidget *window)
{
    if (const QScreen *display = window->screen()) {
        const QRect available = display->availableGeometry();
        QRect frame = window->frameGeometry();
        frame.moveCenter(available.center());
        // A window taller or wider than the area starts at its top left: the
        // title bar and the menu stay on the screen, whatever is cut.
        frame.moveTop(std::max(frame.top(), available.top()));
        frame.moveLeft(std::max(frame.left(), available.left()));
        window->move(frame.topLeft());
    }
}

QSize RoomOnScreen(const QWidget *window)
{
    const QScreen *display = window->screen();
    if (!display)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize frame = window->frameGeometry().size() - window->size();
    // Before the window manager has framed it, a title bar and borders are
    // to be expected, as wide as the style draws a window's.
    if (frame.height() <= 0) {
        const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
        frame = QSize(2 * border, window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border);
    }
    return display->availableGeometry().size() - frame;
}

void FitAndCentre(QWidget *window)
{
    window->resize(window->size().boundedTo(RoomOnScreen(window)));
    CentreOnScreen(window);
}
