#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class PlaylistView;
class QLabel;
class QPushButton;
class QSlider;

namespace Ui {
class PlayerBase;
}

// The player page, laid out in playerbase.ui; the main window reaches its
// widgets through these fields.
class PlayerBase : public QWidget
{
    Q_OBJECT
public:
    explicit PlayerBase(QWidget *parent = nullptr, const char *name = nullptr,
                        Qt::WindowFlags flags = {});
    ~PlayerBase() override;

    // Shows a new clock text. The clock keeps its size from one second to
    // the next, so that a new second repaints the clock alone.
    void setTime(const QString &text);

    PlaylistView *playlist = nullptr;
    QLabel *screen = nullptr;
    QSlider *progress = nullptr;
    QLabel *time = nullptr;
    QPushButton *start_button = nullptr;
    QPushButton *rev_button = nullptr;
    QPushButton *play_button = nullptr;
    QPushButton *stop_button = nullptr;
    QPushButton *fwd_button = nullptr;
    QPushButton *end_button = nullptr;
    QPushButton *eject_button = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitTime(const QString &text);
    void refitTime();

    std::unique_ptr<Ui::PlayerBase> ui;
    QChar widestDigit = QLatin1Char('0');
    QString fittedShape;
};
