#pragma once

#include <QSize>
#include <QWidget>

// A black area holding one native child window, as large as fits inside it
// with a picture's proportions and centred: mplayer draws into the child and
// stretches the picture to the child's size, whatever its video output, so
// the picture keeps its aspect without black bars of its own.
class PictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // The picture's size; an empty one fills the whole area.
    void setPictureSize(const QSize &size);
    QWidget *pictureArea() const { return area; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QWidget *area = nullptr;
    QSize picture;
};
