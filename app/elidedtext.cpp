#include "elidedtext.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace {

// QToolTip breaks a plain text only at blanks, and only once it is wider
// than the screen: a title or name of one long word stays one line that runs
// past the screen's edge. Each line is broken here to the screen's width, at
// a blank where there is one, else within the word.
QString wrappedToScreen(const QString &text, const QScreen *screen, const QWidget *owner)
{
    if (!screen)
        return text;
    // The tip's label adds its margins, an indent and a pixel of its own.
    const int margin = 1 + owner->style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, owner);
    const int width = screen->availableGeometry().width() - 2 * margin - 8;
    const QFont font = QToolTip::font();
    if (width <= 0 || QFontMetrics(font).horizontalAdvance(text) <= width)
        return text;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(line, font);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine part = layout.createLine(); part.isValid(); part = layout.createLine()) {
            part.setLineWidth(width);
            QString piece = line.mid(part.textStart(), part.textLength());
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            lines << piece;
            any = true;
        }
        layout.endLayout();
        if (!any)
            lines << QString();
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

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
    if (watched == label && event->type() == QEvent::ToolTip && !label->toolTip().isEmpty()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QScreen *screen = QGuiApplication::screenAt(help->globalPos());
        QToolTip::showText(help->globalPos(), wrappedToScreen(label->toolTip(), screen ? screen : label->screen(), label),
                           label, QRect(), label->toolTipDuration());
        return true;
    }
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
