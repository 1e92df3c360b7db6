#include "playerbase.h"

#include "elidedtext.h"
#include "playlistview.h"
#include "ui_playerbase.h"

PlayerBase::PlayerBase(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : QWidget(parent, flags), ui(std::make_unique<Ui::PlayerBase>())
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    ui->setupUi(this);
    playlist = ui->playlist;
    screen = ui->screen;
    progress = ui->progress;
    time = ui->time;
    start_button = ui->start_button;
    rev_button = ui->rev_button;
    play_button = ui->play_button;
    stop_button = ui->stop_button;
    fwd_button = ui->fwd_button;
    end_button = ui->end_button;
    eject_button = ui->eject_button;
    // The screen area shows the playing song's tags, which can be of any length.
    ElidedText::keepWithin(screen);
}

PlayerBase::~PlayerBase() = default;
