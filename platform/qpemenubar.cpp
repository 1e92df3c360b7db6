#include "qpemenubar.h"

QPEMenuBar::QPEMenuBar(QWidget *parent)
    : QMenuBar(parent)
{
    // The menu bar sits inside a tool bar, as on the handheld, never in a
    // desktop's global menu.
    setNativeMenuBar(false);
}
