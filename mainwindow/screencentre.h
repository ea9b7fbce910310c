#pragma once

class QWidget;

// Moves a top-level window, frame included, to the centre of the available
// area of its screen, as the tool's windows open.
void CentreOnScreen(QWidget *window);
