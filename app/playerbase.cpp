#include "playerbase.h"

#include "elidedtext.h"
#include "playlistview.h"
#include "ui_playerbase.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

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
    time->installEventFilter(this);
    refitTime();
    // The clock and the slider change every second while a file plays:
    // filling their own background, they repaint alone, without the page,
    // the stack and the window beneath them.
    time->setAutoFillBackground(true);
    progress->setAutoFillBackground(true);
}

PlayerBase::~PlayerBase() = default;

void PlayerBase::setTime(const QString &text)
{
    if (time->text() == text)
        return;
    fitTime(text);
    time->setText(text);
}

// Held at the size of the text with each digit the font's widest, the clock
// fits every time of that shape; the text lays the page out again only when
// its shape changes (an hour more, a longer file), not with each second.
void PlayerBase::fitTime(const QString &text)
{
    QString shape = text;
    for (QChar &c : shape) {
        if (c.isDigit())
            c = widestDigit;
    }
    if (shape == fittedShape)
        return;
    fittedShape = shape;
    time->setText(shape);
    const QSize needed = time->sizeHint();
    if (time->minimumSize() != needed || time->maximumSize() != needed)
        time->setFixedSize(needed);
}

void PlayerBase::refitTime()
{
    const QFontMetrics metrics(time->font());
    widestDigit = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QLatin1Char(digit);
    }
    fittedShape.clear();
    const QString text = time->text();
    fitTime(text);
    time->setText(text);
}

bool PlayerBase::eventFilter(QObject *watched, QEvent *event)
{
    // The label takes in its new font or style first.
    if (watched == time && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        QMetaObject::invokeMethod(this, &PlayerBase::refitTime, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}
