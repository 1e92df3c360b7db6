#include "picturebox.h"

#include <QPalette>

namespace {

void paintBlack(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::black);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

PictureBox::PictureBox(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    paintBlack(this);
    area = new QWidget(this);
    area->setObjectName(QStringLiteral("picture"));
    paintBlack(area);
    // Its window is handed to mplayer and must stay the same window while
    // the box is shown, hidden or moved.
    area->setAttribute(Qt::WA_NativeWindow);
    // Keys typed while it has the pointer belong to the box's window.
    area->setFocusPolicy(Qt::NoFocus);
    place();
}

void PictureBox::setPictureSize(const QSize &size)
{
    picture = size;
    place();
}

void PictureBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void PictureBox::place()
{
    if (picture.isEmpty() || width() <= 0 || height() <= 0) {
        area->setGeometry(rect());
        return;
    }
    const QSize fitted = picture.scaled(size(), Qt::KeepAspectRatio);
    area->setGeometry((width() - fitted.width()) / 2, (height() - fitted.height()) / 2,
                      fitted.width(), fitted.height());
}
