#pragma once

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

private:
    std::unique_ptr<Ui::PlayerBase> ui;
};
