#include "slfileselector.h"

#include "doclnk.h"
#include "qpeapplication.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum Role { PathRole = Qt::UserRole, KindRole };
enum Kind { UpEntry, FolderEntry, FileEntry };

QString startFolder(const QString &startDir)
{
    if (!startDir.isEmpty() && QFileInfo(startDir).isDir())
        return QFileInfo(startDir).absoluteFilePath();
    const QString docs = QPEApplication::documentDir();
    if (QFileInfo(docs).isDir())
        return docs;
    return QDir::homePath();
}

} // namespace

SlFileSelectorFilter::SlFileSelectorFilter(QObject *parent, const char *name)
    : QObject(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

SlFileSelectorFilter::~SlFileSelectorFilter() = default;

bool SlFileSelectorFilter::isAddToList(QFileInfo &entry) const
{
    Q_UNUSED(entry);
    return true;
}

SlFileSelector::SlFileSelector(const QString &startDir, const QString &types, QWidget *parent,
                               const char *name)
    : QWidget(parent)
{
    Q_UNUSED(types);
    if (name)
        setObjectName(QString::fromLatin1(name));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("fileList"));
    m_list->setColumnCount(1);
    m_list->setHeaderLabels(QStringList() << tr("Name"));
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setSortingEnabled(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setSectionResizeMode(QHeaderView::Stretch);
    m_list->installEventFilter(this);
    connect(m_list, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item, int) { activate(item); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    setFocusProxy(m_list);

    m_more = new QTimer(this);
    m_more->setSingleShot(true);
    m_more->setInterval(0);
    connect(m_more, &QTimer::timeout, this, [this] {
        if (m_readingActive) {
            if (!takeEntries(false)) {
                m_more->start(5);
                return;
            }
        } else {
            // A share of the files a turn of the event loop.
            listMoreFiles(8);
        }
        if (m_nextFile < m_files.size())
            m_more->start(0);
        else
            finishListing();
    });

    m_dir = QDir(startFolder(startDir));
    // Listed when first shown or asked about: a window may carry the page
    // for a long time before anyone looks at it.
    m_stale = true;
}

SlFileSelector::~SlFileSelector()
{
    if (m_readingActive)
        m_reading.wait();
}

void SlFileSelector::setFilter(SlFileSelectorFilter *filter)
{
    m_filter = filter;
    listLater();
}

SlFileSelectorFilter *SlFileSelector::filter() const
{
    return m_filter;
}

void SlFileSelector::setListView()
{
    // The list is the only presentation this selector has.
}

QDir SlFileSelector::currentDir() const
{
    return m_dir;
}

void SlFileSelector::setCurrentDir(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.isDir())
        return;
    m_dir = QDir(fi.absoluteFilePath());
    listLater();
}

void SlFileSelector::listLater()
{
    if (isVisible())
        reread();
    else
        m_stale = true;
}

void SlFileSelector::ensureListed() const
{
    auto *self = const_cast<SlFileSelector *>(this);
    if (m_stale)
        self->beginListing();
    self->finishListing();
}

void SlFileSelector::showEvent(QShowEvent *event)
{
    // The user sees the list fill; nobody asked about its entries yet.
    if (m_stale)
        reread();
    QWidget::showEvent(event);
}

QString SlFileSelector::currentFile(bool onlyFiles) const
{
    ensureListed();
    return highlightedPath(onlyFiles);
}

QString SlFileSelector::highlightedPath(bool onlyFiles) const
{
    const QTreeWidgetItem *item = m_list->currentItem();
    if (!item)
        return QString();
    const int kind = item->data(0, KindRole).toInt();
    if (kind == UpEntry || (onlyFiles && kind != FileEntry))
        return QString();
    return item->data(0, PathRole).toString();
}

bool SlFileSelector::setSelectedNext(bool wrap)
{
    ensureListed();
    const int count = m_list->topLevelItemCount();
    if (count == 0)
        return false;
    QTreeWidgetItem *item = m_list->currentItem();
    int row = item ? m_list->indexOfTopLevelItem(item) + 1 : 0;
    if (row >= count) {
        if (!wrap)
            return false;
        row = 0;
    }
    m_list->setCurrentItem(m_list->topLevelItem(row));
    m_list->scrollToItem(m_list->currentItem());
    return true;
}

bool SlFileSelector::setSelected(const QString &name)
{
    ensureListed();
    const QString wanted = QFileInfo(name).isAbsolute() ? QDir::cleanPath(name)
                                                        : m_dir.absoluteFilePath(name);
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        if (item->data(0, KindRole).toInt() != UpEntry
            && item->data(0, PathRole).toString() == wanted) {
            m_list->setCurrentItem(item);
            m_list->scrollToItem(item);
            return true;
        }
    }
    return false;
}

namespace {

// Beyond this many entries a folder is listed beside the window, a share at
// a time; below it at once, as a few hundred entries take a few milliseconds.
constexpr int listedAtOnce = 1000;

bool hasFewEntries(const QString &path)
{
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (int n = 0; n < listedAtOnce; ++n) {
        if (!it.hasNext())
            return true;
        it.next();
    }
    return !it.hasNext();
}

} // namespace

void SlFileSelector::reread()
{
    beginListing();
    if (hasFewEntries(m_dir.absolutePath()))
        finishListing();
    else
        m_more->start(0);
}

void SlFileSelector::beginListing()
{
    m_stale = false;
    m_more->stop();
    // A listing still under way has not reached the entry to go back to.
    const bool underWay = m_readingActive || m_nextFile < m_files.size();
    const QString highlighted = underWay && !m_highlight.isEmpty() && m_list->currentItem() == m_placed
        ? m_highlight : highlightedPath(false);
    if (m_readingActive) {
        m_reading.wait();
        m_readingActive = false;
    }
    m_files.clear();
    m_nextFile = 0;
    m_placed = nullptr;
    m_highlight = highlighted;
    m_list->clear();

    const QString path = m_dir.absolutePath();
    if (!m_dir.isRoot()) {
        auto *up = new QTreeWidgetItem(QStringList() << QStringLiteral(".."));
        up->setData(0, PathRole, QFileInfo(path).absolutePath());
        up->setData(0, KindRole, UpEntry);
        up->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogToParent));
        m_list->addTopLevelItem(up);
    }
    // A folder of thousands of entries takes long to read and sort; its
    // own QDir, as the window's is not to be shared with another thread.
    m_reading = std::async(std::launch::async, [path] {
        const QDir dir(path);
        const QDir::SortFlags sort = QDir::Name | QDir::IgnoreCase;
        return Entries{dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, sort),
                       dir.entryInfoList(QDir::Files, sort)};
    });
    m_readingActive = true;
}

bool SlFileSelector::takeEntries(bool wait)
{
    if (!m_readingActive)
        return true;
    if (!wait && m_reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    const Entries entries = m_reading.get();
    m_readingActive = false;

    QList<QTreeWidgetItem *> items;
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const QFileInfo &fi : entries.folders) {
        auto *item = new QTreeWidgetItem(QStringList() << fi.fileName());
        item->setData(0, PathRole, fi.absoluteFilePath());
        item->setData(0, KindRole, FolderEntry);
        item->setIcon(0, folderIcon);
        items.append(item);
    }
    m_files = entries.files;
    m_list->addTopLevelItems(items);
    const QString highlighted = m_highlight;
    // The first share of the files, so that the first entry after ".." is
    // the one it would be with all of them.
    listMoreFiles(wait ? -1 : 8);

    // The highlight stays on the entry it was on, else goes to the first
    // entry after "..".
    if (!m_placed && m_list->topLevelItemCount() > 0) {
        QTreeWidgetItem *current = m_list->topLevelItem(0);
        if (current->data(0, KindRole).toInt() == UpEntry && m_list->topLevelItemCount() > 1)
            current = m_list->topLevelItem(1);
        for (int i = 0; !highlighted.isEmpty() && i < m_list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = m_list->topLevelItem(i);
            if (item->data(0, KindRole).toInt() != UpEntry && item->data(0, PathRole).toString() == highlighted) {
                current = item;
                m_highlight.clear();
                break;
            }
        }
        m_list->setCurrentItem(current);
        m_list->scrollToItem(current);
        m_placed = current;
    }
    return true;
}

void SlFileSelector::listMoreFiles(qint64 forMs)
{
    QElapsedTimer clock;
    clock.start();
    QList<QTreeWidgetItem *> items;
    QTreeWidgetItem *found = nullptr;
    while (m_nextFile < m_files.size() && (forMs < 0 || (m_nextFile % 64 != 0 || clock.elapsed() < forMs))) {
        QFileInfo fi(m_files.at(m_nextFile++));
        if (m_filter && !m_filter->isAddToList(fi))
            continue;
        auto *item = new QTreeWidgetItem(QStringList() << fi.fileName());
        const QString path = fi.absoluteFilePath();
        item->setData(0, PathRole, path);
        item->setData(0, KindRole, FileEntry);
        item->setIcon(0, DocLnk(fi.fileName()).pixmap());
        items.append(item);
        if (!found && !m_highlight.isEmpty() && path == m_highlight)
            found = item;
    }
    m_list->addTopLevelItems(items);
    if (found && m_list->currentItem() == m_placed) {
        m_list->setCurrentItem(found);
        m_list->scrollToItem(found);
        m_placed = found;
        m_highlight.clear();
    }
}

void SlFileSelector::finishListing()
{
    takeEntries(true);
    if (m_nextFile < m_files.size()) {
        m_more->stop();
        listMoreFiles(-1);
    }
    m_files.clear();
    m_nextFile = 0;
    m_highlight.clear();
}

QTreeWidget *SlFileSelector::listWidget() const
{
    ensureListed();
    return m_list;
}

bool SlFileSelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool forwarded = isSignalConnected(QMetaMethod::fromSignal(&SlFileSelector::keyPressed));
        bool handled = false;
        key->accept();
        emit keyPressed(key, handled);
        const bool opens = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // A receiver that left the press accepted has acted on it: the list's
        // own handling, its type-ahead search above all, must not act on the
        // same key and move the highlight away from where the action left it.
        if (handled || (forwarded && key->isAccepted() && !opens))
            return true;
        if (opens) {
            // The list uses Return itself; it must not reach a dialog around
            // the selector as well and confirm it.
            activate(m_list->currentItem());
            return true;
        }
        // The list gets the press as it arrived.
        key->accept();
    }
    return QWidget::eventFilter(watched, event);
}

void SlFileSelector::activate(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const int kind = item->data(0, KindRole).toInt();
    const QString path = item->data(0, PathRole).toString();
    if (kind == FileEntry) {
        emit fileSelected(QFileInfo(path));
        return;
    }
    const QString from = m_dir.absolutePath();
    if (!QFileInfo(path).isDir())
        return;
    m_dir = QDir(path);
    reread();
    // Going up highlights the folder just left.
    if (kind == UpEntry)
        setSelected(from);
    emit dirOpened(m_dir);
}
