#include "elidedtext.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

ElidedText::ElidedText(QLabel *label) : QObject(label), label(label), full(label->text()), shown(full)
{
    label->setMinimumWidth(1);
    label->installEventFilter(this);
}

ElidedText *ElidedText::of(const QLabel *label)
{
    return label ? label->findChild<ElidedText *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void ElidedText::keepWithin(QLabel *label)
{
    if (label && !of(label))
        new ElidedText(label);
}

void ElidedText::setText(QLabel *label, const QString &text)
{
    if (!label)
        return;
    keepWithin(label);
    ElidedText *fitter = of(label);
    fitter->full = text;
    fitter->fit();
}

QString ElidedText::fullText(const QLabel *label)
{
    const ElidedText *fitter = of(label);
    return fitter ? fitter->full : (label ? label->text() : QString());
}

bool ElidedText::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == label && (event->type() == QEvent::Resize || event->type() == QEvent::Show
                             || event->type() == QEvent::FontChange)) {
        // A text given straight to the label replaces the whole text.
        if (label->text() != shown)
            full = label->text();
        fit();
    }
    return false;
}

void ElidedText::fit()
{
    // Until the label has been laid out, its preferred size is the whole
    // text's, so that a window made for it is as wide as the screen allows.
    const int width = label->contentsRect().width() - 2 * label->margin()
        - (label->indent() > 0 ? label->indent() : 0);
    QString text = full;
    bool cut = false;
    if (label->isVisible() && width > 0) {
        const QFontMetrics metrics(label->font());
        QStringList lines = full.split(QLatin1Char('\n'));
        for (QString &line : lines) {
            const QString fitted = metrics.elidedText(line, Qt::ElideRight, width);
            if (fitted != line) {
                line = fitted;
                cut = true;
            }
        }
        if (cut)
            text = lines.join(QLatin1Char('\n'));
    }
    shown = text;
    if (label->text() != text)
        label->setText(text);
    label->setToolTip(cut ? full : QString());
}
