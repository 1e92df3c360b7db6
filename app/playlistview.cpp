#include "playlistview.h"

#include <QDebug>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTimer>

#include "doclnk.h"
#include "keycodes.h"
#include "mediainfoparser.h"
#include "playlistfile.h"
#include "playlistrow.h"

#include <array>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int kColumns = PlaylistRow::columns;

} // namespace

PlaylistView::PlaylistView(QWidget *parent)
    : QTreeWidget(parent)
{
    m_columnNames << tr("FullName") << QString() << tr("Name") << tr("Type") << tr("Size")
                  << tr("Artist") << tr("Album") << tr("Title") << tr("Playtime") << tr("Track");
    setColumnCount(kColumns);
    setHeaderLabels(m_columnNames);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSortingEnabled(false);
    setAllColumnsShowFocus(true);
    // Every row is one line of the same font beside an icon of one size: the
    // first row's height is every row's, so neither a layout nor a scroll to
    // the current row has to measure every row of a long list.
    setUniformRowHeights(true);
    setIndentation(20);
    setSelectionMode(QAbstractItemView::SingleSelection);

    QHeaderView *head = header();
    head->setStretchLastSection(false);
    head->setSectionsClickable(false);
    for (int column = 0; column < kColumns; ++column)
        head->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // The full name is the row's identity, never something to look at.
    head->setSectionResizeMode(0, QHeaderView::Fixed);
    head->resizeSection(0, 0);
    head->setSectionHidden(0, true);

    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { reportCurrent(current); });
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (!parent.isValid())
                    indexRows(first, last, +1);
            });
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (!parent.isValid())
                    indexRows(first, last, -1);
            });
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        rowsByName.clear();
        moreRowsByName.clear();
        m_unmeasured.clear();
    });
}

void PlaylistView::indexRows(int first, int last, int delta)
{
    for (int i = first; i <= last; ++i) {
        QTreeWidgetItem *row = topLevelItem(i);
        if (!row)
            continue;
        const QString name = row->text(0);
        if (delta > 0) {
            const auto first = rowsByName.constFind(name);
            if (first == rowsByName.cend())
                rowsByName.insert(name, row);
            else
                moreRowsByName[name].append(row);
            // A row moved by up() or down() comes back here too.
            if (!m_measured.isEmpty())
                m_unmeasured.insert(row);
            continue;
        }
        // An emptied set or index gives its room back: a list emptied row
        // by row holds nothing for the rows it had.
        if (m_unmeasured.remove(row) && m_unmeasured.isEmpty())
            m_unmeasured.clear();
        auto more = moreRowsByName.find(name);
        auto found = rowsByName.find(name);
        if (found != rowsByName.end() && *found == row) {
            if (more == moreRowsByName.end())
                rowsByName.erase(found);
            else
                *found = more->takeFirst();
        } else if (more != moreRowsByName.end()) {
            more->removeOne(row);
        }
        if (more != moreRowsByName.end() && more->isEmpty())
            moreRowsByName.erase(more);
        if (rowsByName.isEmpty()) {
            rowsByName.clear();
            moreRowsByName.clear();
            m_sharedTexts.clear();
            giveBackFreed();
        }
    }
}

// Freed memory the allocator keeps stays in the process's resident set:
// a list emptied of many rows hands it back to the system, once the
// records that went with the rows are gone too.
void PlaylistView::giveBackFreed()
{
#ifdef __GLIBC__
    if (m_trimQueued)
        return;
    m_trimQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_trimQueued = false;
        if (topLevelItemCount() == 0)
            malloc_trim(0);
    });
#endif
}

QTreeWidgetItem *PlaylistView::rowFor(const QString &fullName) const
{
    return rowsByName.value(fullName, nullptr);
}

PlaylistView::~PlaylistView()
{
    // The rows are destroyed by the base class, after the index is gone.
    model()->disconnect(this);
}

QStringList PlaylistView::columnTexts(const QString &fullName, const MediaInfo &info)
{
    const bool stream = PlaylistFile::isStreamAddress(fullName);
    const QFileInfo file(fullName);
    const quint64 bytes = stream || !file.exists() ? 0 : quint64(file.size());
    return {
        // Split at the last dot: "01. Intro.mp3" is "01. Intro", "mp3".
        MediaInfoParser::shownText(stream ? fullName : file.completeBaseName()),
        MediaInfoParser::shownText(file.suffix()),
        QString::number(bytes >> 10) + QStringLiteral(" Kb"),
        info.artist,
        info.album,
        info.title,
        QString::asprintf("%02d:%02d", info.length / 60, info.length % 60),
        info.track,
    };
}

QTreeWidgetItem *PlaylistView::newRow(const QString &fullName, const MediaInfo &info)
{
    if (m_tracing)
        qDebug().noquote() << QStringLiteral("PlaylistView::addToPlaylist(): ") + fullName;
    const QStringList texts = columnTexts(fullName, info);
    std::array<QString, PlaylistRow::columns> row;
    row[0] = fullName;
    for (int column = 2; column < kColumns; ++column)
        row[size_t(column)] = texts.at(column - 2);
    // Many rows show the same type and the same play time: one string each.
    for (const int column : {3, 8}) {
        QString &text = row[size_t(column)];
        const auto found = m_sharedTexts.constFind(text);
        if (found == m_sharedTexts.cend())
            m_sharedTexts.insert(text);
        else
            text = *found;
    }
    return new PlaylistRow(row, iconFor(fullName));
}

QIcon PlaylistView::iconFor(const QString &fullName)
{
    const qsizetype dot = fullName.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = fullName.lastIndexOf(QLatin1Char('/'));
    const QString suffix = dot > slash ? fullName.mid(dot + 1).toLower() : QString();
    auto typed = m_typesBySuffix.constFind(suffix);
    if (typed == m_typesBySuffix.cend())
        typed = m_typesBySuffix.insert(suffix, DocLnk(fullName).type());
    auto found = m_icons.constFind(*typed);
    if (found == m_icons.cend())
        found = m_icons.insert(*typed, QIcon(DocLnk(fullName).pixmap()));
    return *found;
}

QList<QTreeWidgetItem *> PlaylistView::allRows() const
{
    QList<QTreeWidgetItem *> rows;
    rows.reserve(topLevelItemCount());
    for (int i = 0; i < topLevelItemCount(); ++i)
        rows.append(topLevelItem(i));
    return rows;
}

void PlaylistView::noteWidest(Widest &widest, const QList<QTreeWidgetItem *> &rows, int column) const
{
    if (!widest.index.isValid())
        widest.advance = -1;
    const QFontMetrics metrics(font());
    QTreeWidgetItem *found = nullptr;
    int most = widest.advance;
    for (QTreeWidgetItem *row : rows) {
        const int advance = metrics.horizontalAdvance(row->text(column));
        if (advance > most) {
            most = advance;
            found = row;
        }
    }
    if (!found && !widest.index.isValid() && !rows.isEmpty())
        found = rows.constFirst();
    if (found) {
        widest.index = indexFromItem(found, column);
        widest.advance = qMax(most, 0);
    }
}

int PlaylistView::contentWidth(const Widest &widest, int column) const
{
    int contents = -1;
    if (widest.index.isValid()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex index = widest.index;
        contents = itemDelegateForIndex(index)->sizeHint(option, index).width();
    }
    const int head = header()->isHidden() ? 0 : header()->sectionSizeHint(column);
    return qMax(contents, head);
}

void PlaylistView::fixColumnWidths()
{
    // The texts are measured with the font the rows are shown in.
    ensurePolished();
    QHeaderView *head = header();
    QList<int> automatic;
    for (int column = 1; column < kColumns; ++column) {
        if (head->sectionResizeMode(column) == QHeaderView::ResizeToContents)
            automatic.append(column);
    }
    if (automatic.isEmpty())
        return;
    // The header gives up every column before one is sized: while one is
    // left to it, sizing or reading any column has it measure that one over
    // every row.
    for (int column : std::as_const(automatic))
        head->setSectionResizeMode(column, QHeaderView::Interactive);
    // Measured here rather than at every layout of every row, and from
    // every row the list holds, as the column's contents are.
    const QList<QTreeWidgetItem *> all = allRows();
    for (int column : std::as_const(automatic)) {
        Widest widest;
        noteWidest(widest, all, column);
        head->resizeSection(column, contentWidth(widest, column));
        m_measured.insert(column, head->sectionSize(column));
        m_widest.insert(column, widest);
    }
}

void PlaylistView::remeasureColumns()
{
    m_widest.clear();
    remeasureColumns(allRows());
}

void PlaylistView::remeasureColumns(const QList<QTreeWidgetItem *> &changed)
{
    ensurePolished();
    QHeaderView *head = header();
    // The rows added since the last measure count from now on: their texts
    // are measured here rather than as each pass adds them.
    const QList<QTreeWidgetItem *> unmeasured(m_unmeasured.cbegin(), m_unmeasured.cend());
    m_unmeasured.clear();
    for (auto it = m_measured.begin(); it != m_measured.end();) {
        const int column = it.key();
        if (head->sectionResizeMode(column) != QHeaderView::Interactive || head->isSectionHidden(column)
            || head->sectionSize(column) != it.value()) {
            m_widest.remove(column);
            it = m_measured.erase(it);
            continue;
        }
        Widest &widest = m_widest[column];
        // The widest row's own text may have changed: narrower, it may no
        // longer be the widest.
        if (widest.index.isValid()) {
            QTreeWidgetItem *holder = itemFromIndex(widest.index);
            if (changed.contains(holder)) {
                const int advance = QFontMetrics(font()).horizontalAdvance(holder->text(column));
                if (advance < widest.advance)
                    widest.index = QPersistentModelIndex();
                else
                    widest.advance = advance;
            }
        }
        // The widest row was removed or narrowed: the others are measured again.
        if (widest.index.isValid()) {
            noteWidest(widest, unmeasured, column);
            noteWidest(widest, changed, column);
        } else {
            noteWidest(widest, allRows(), column);
        }
        head->resizeSection(column, contentWidth(widest, column));
        it.value() = head->sectionSize(column);
        ++it;
    }
}

void PlaylistView::addToPlaylist(const QString &fullName, MediaInfo info)
{
    QTreeWidgetItem *item = addRows({qMakePair(fullName, info)});
    setCurrentItem(item);
}

QTreeWidgetItem *PlaylistView::addRows(const QList<QPair<QString, MediaInfo>> &rows)
{
    if (rows.isEmpty())
        return nullptr;
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const auto &row : rows)
        items.append(newRow(row.first, row.second));
    // New rows go below the last row added, wherever it has been moved to;
    // with none (it was removed) they go first.
    const int after = lastItem ? indexOfTopLevelItem(lastItem) : -1;
    insertTopLevelItems(after + 1, items);
    lastItem = items.constLast();
    fixColumnWidths();
    return lastItem;
}

void PlaylistView::removeCurrent()
{
    QTreeWidgetItem *current = currentItem();
    if (!current)
        return;
    const int index = indexOfTopLevelItem(current);
    QTreeWidgetItem *next = topLevelItem(index + 1);
    if (!next && index > 0)
        next = topLevelItem(index - 1);
    if (next)
        setCurrentItem(next);
    if (lastItem == current)
        lastItem = nullptr;
    delete takeTopLevelItem(indexOfTopLevelItem(current));
    if (!next)
        reportCurrent(currentItem());
}

const QStringList &PlaylistView::columnNames() const
{
    return m_columnNames;
}

void PlaylistView::setTracing(bool on)
{
    m_tracing = on;
}

void PlaylistView::up()
{
    QTreeWidgetItem *current = currentItem();
    if (!current)
        return;
    const int index = indexOfTopLevelItem(current);
    if (index <= 0)
        return;
    QTreeWidgetItem *above = takeTopLevelItem(index - 1);
    insertTopLevelItem(index, above);
    scrollToItem(current);
}

void PlaylistView::down()
{
    QTreeWidgetItem *current = currentItem();
    if (!current)
        return;
    const int index = indexOfTopLevelItem(current);
    if (index < 0 || index + 1 >= topLevelItemCount())
        return;
    QTreeWidgetItem *below = takeTopLevelItem(index + 1);
    insertTopLevelItem(index, below);
    scrollToItem(current);
}

void PlaylistView::scrollBy(int dx, int dy)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
    viewport()->update();
}

void PlaylistView::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const int ascii = !text.isEmpty() && text.at(0).unicode() < 256 ? text.at(0).unicode() : 0;
    if (m_tracing)
        qDebug().noquote() << QStringLiteral("PlaylistView::keyPressEvent(): 0x")
                + QString::number(KeyCodes::fromEvent(event), 16) + QLatin1Char(' ')
                + QString::number(ascii) + QStringLiteral(" \"") + text + QLatin1Char('"');
    bool accepted = event->isAccepted();
    emit keyPressed(event, accepted);
    QTreeWidget::keyPressEvent(event);
}

void PlaylistView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit rowClicked(itemAt(event->position().toPoint()));
}

void PlaylistView::reportCurrent(QTreeWidgetItem *item)
{
    if (item == m_reported)
        return;
    m_reported = item;
    emit currentRowChanged(item);
}
