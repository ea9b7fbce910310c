#pragma once

#include <QSize>

class QWidget;

// Moves a top-level window, frame included, to the centre of the available
// area of its screen, as the tool's windows open; one larger than the area
// starts at the area's top left, never above or left of it.
void CentreOnScreen(QWidget *window);

// The size a top-level window can take within the available area of its
// screen, its frame set aside.
QSize RoomOnScreen(const QWidget *window);

// Shrinks a window to the room on its screen (as far as its layout allows;
// a high scale factor leaves a small screen), then centres it.
void FitAndCentre(QWidget *window);
